#include "platform/window/window.hpp"

#include "platform/files.hpp"
#include "platform/font.hpp"
#include "platform/signals.hpp"
#include "platform/utf8.hpp"
#include "platform/window/keys.hpp"
#include "platform/window/state.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace ormit::platform {

namespace {

// Renders no more often than this; a present in between is drawn when due.
constexpr auto render_interval = std::chrono::milliseconds(10);
// Events are looked at no more often than this while the program runs.
constexpr auto event_interval = std::chrono::milliseconds(10);
// The longest wait for an event, so an interrupt is seen soon; longer than
// the cursor's blink, so that a prompt wakes only to blink.
constexpr int longest_wait_ms = 300;
// How long a notice stays in the window's title.
constexpr auto notice_time = std::chrono::seconds(4);
constexpr const char* window_title = "ormit-demo";
// A pointer still for this long hides until it moves again.
constexpr auto pointer_still_time = std::chrono::seconds(2);

// What xdg-user-dir says of the pictures folder; empty when it is not there.
// It runs from the root folder with its errors dropped, since the current
// folder may be gone.
std::string xdg_pictures_folder()
{
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int nothing = ::open("/dev/null", O_WRONLY);
        ::dup2(ends[1], STDOUT_FILENO);
        if (nothing >= 0)
            ::dup2(nothing, STDERR_FILENO);
        ::close(ends[0]);
        if (::chdir("/") == 0)
            ::execlp("xdg-user-dir", "xdg-user-dir", "PICTURES", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    std::string folder;
    char buffer[512];
    for (ssize_t got = 0; pid > 0 && (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        folder.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

// The desktop's folder for pictures: what xdg-user-dir says, else
// ~/Pictures; empty without a home. xdg-user-dir names the home itself for
// a folder that was never set up, which is no place for pictures.
std::string pictures_folder()
{
    const char* home_value = std::getenv("HOME");
    const std::string home = home_value != nullptr ? home_value : "";
    if (std::string folder = xdg_pictures_folder(); !folder.empty()
        && (home.empty()
            || std::filesystem::path(folder + "/").lexically_normal()
                != std::filesystem::path(home + "/").lexically_normal()))
        return folder;
    return !home.empty() ? home + "/Pictures" : std::string();
}

// The pictures folder, for the screenshots that the current folder cannot
// take; empty when there is none, and why goes into why. A missing one is
// made only inside a home that exists: a home that is gone (or that was
// never there, as for a service's user) is not made, nor anything outside it.
std::string fallback_folder(std::string& why)
{
    const std::string folder = pictures_folder();
    if (folder.empty()) {
        why = "no home folder is set";
        return {};
    }
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return folder + "/";
    const char* home_value = std::getenv("HOME");
    const std::filesystem::path home = home_value != nullptr ? home_value : "";
    if (home.empty() || !std::filesystem::is_directory(home, error)) {
        why = home.empty() ? "no home folder is set" : "the home folder " + home.string() + " does not exist";
        return {};
    }
    const std::filesystem::path inside
        = std::filesystem::path(folder).lexically_normal().lexically_relative(home.lexically_normal());
    if (inside.empty() || *inside.begin() == "..") {
        why = "the pictures folder " + folder + " does not exist";
        return {};
    }
    if (!std::filesystem::create_directories(folder, error) && error) {
        why = "cannot make " + folder + ": " + error.message();
        return {};
    }
    return folder + "/";
}

// A name in folder (the current one when empty) that is not taken yet,
// with the ending given. Nothing here throws: the folder may be gone or
// unreadable, and writing the file then says why.
std::string file_name_in(const std::string& folder, std::string_view ending)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string start = folder + "ormit-demo-" + stamp;
    std::string name = start + std::string(ending);
    std::error_code error;
    for (int n = 2; std::filesystem::exists(name, error) && n < 1000; ++n)
        name = start + "-" + std::to_string(n) + std::string(ending);
    return name;
}

// Why no file can be written at path; empty when one can.
std::string reason_not_writable(const std::string& path)
{
    try {
        check_writable(path);
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// The name in full where the current folder can be found.
std::string full_name(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(name, error);
    return error ? name : path.string();
}

// A character cell of the display's font, in dots each way.
constexpr int dots_per_cell = 8;

// What F1 shows over the picture.
constexpr std::array<std::string_view, 11> help_lines {
    "Keys of the window",
    "",
    "F1              these keys",
    "F11, Alt+Enter  full screen",
    "F12             screenshot",
    "Shift+F12       start, stop recording",
    "Pause, Ctrl+P   pause, resume",
    "Ctrl+N          next picture, paused",
    "Ctrl and + -    faster, slower",
    "Alt+M           next monitor",
    "Alt+C           picture tube on, off",
};

// The keys in a dark box over the middle of picture, in two colours added
// to its palette: glyphs of the display's font, as wide on the text
// screen's 640 dots as on the 320 of the graphics screen.
void draw_help(Picture& picture)
{
    const auto box = static_cast<std::uint8_t>(picture.palette.size());
    const auto text = static_cast<std::uint8_t>(box + 1);
    picture.palette.push_back(Rgb { 0x10, 0x18, 0x30 });
    picture.palette.push_back(Rgb { 0xFF, 0xFF, 0xFF });
    const Font& font = cp866_font();
    const int across = std::max(1, picture.width / screen_width); // dots a glyph's dot takes
    std::size_t longest = 0;
    for (const std::string_view line : help_lines)
        longest = std::max(longest, line.size());
    const int width = static_cast<int>(longest + 2) * dots_per_cell * across;
    constexpr int line_pitch = dots_per_cell + 2; // a little room between lines
    const int height = static_cast<int>(help_lines.size() + 2) * line_pitch;
    const int left = std::max(0, (picture.width - width) / 2);
    const int top = std::max(0, (picture.height - height) / 2);
    for (int y = top; y < std::min(picture.height, top + height); ++y)
        std::fill_n(&picture.indices[static_cast<std::size_t>(y * picture.width + left)],
            std::min(width, picture.width - left), box);
    for (std::size_t row = 0; row < help_lines.size(); ++row) {
        const std::string_view line = help_lines[row];
        for (std::size_t column = 0; column < line.size(); ++column) {
            const auto code = static_cast<std::uint8_t>(line[column]);
            const int x0 = left + static_cast<int>(column + 1) * dots_per_cell * across;
            const int y0 = top + static_cast<int>(row + 1) * line_pitch;
            for (int y = 0; y < dots_per_cell; ++y) {
                const std::uint8_t bits
                    = font[static_cast<std::size_t>(code) * dots_per_cell + static_cast<std::size_t>(y)];
                for (int x = 0; x < dots_per_cell * across; ++x) {
                    const int px = x0 + x;
                    if (px < picture.width && y0 + y < picture.height && (bits & (0x80 >> (x / across))) != 0)
                        picture.indices[static_cast<std::size_t>((y0 + y) * picture.width + px)] = text;
                }
            }
        }
    }
}

long long ms_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

bool same_place(const CursorMark& a, const CursorMark& b)
{
    return a.shown && b.shown && a.row == b.row && a.column == b.column;
}

} // namespace

WindowFrontend::WindowFrontend(const WindowSettings& settings, const Clock* clock)
    : m_clock(clock != nullptr ? *clock : m_steady_clock)
    , m_settings(settings)
    , m_session(settings.size, settings.shape, settings.place)
    , m_renderer(m_session, settings.shape, settings.crt, settings.scale_mode)
{
    m_session.on_display_lost([this] { say_last_words(); });
    const TimePoint now = clock_now();
    m_pointer_moved = now;
    m_last_events = now;
    m_last_render = now - render_interval;
    if (first_start(m_settings.state_folder))
        show_notice("F1: keys");
}

WindowFrontend::TimePoint WindowFrontend::clock_now() const
{
    return TimePoint(std::chrono::microseconds(m_clock.now_us()));
}

StartupDisplay WindowFrontend::startup_display() const
{
    return StartupDisplay { AdapterMode::Text80, TextCursor { 1, 1 } };
}

void WindowFrontend::note(const Frame& frame)
{
    if (frame.number == m_frame_number)
        return;
    // A frame made for the watchers alone may have come in between.
    const bool skipped = frame.number != m_frame_number + 1;
    m_frame_number = frame.number;
    if (frame.picture_changed || frame.cursor_changed || skipped)
        m_picture_changed = true;
    if (frame.cursor.shown && !same_place(frame.cursor, m_cursor))
        m_cursor_since = clock_now(); // the cursor shows at once where it lands
    m_cursor = frame.cursor;
}

bool WindowFrontend::cursor_on(TimePoint now) const
{
    return m_cursor.shown && blink_on(ms_between(m_cursor_since, now));
}

// Until the cursor blinks next or a pending render is due; at most the
// longest wait.
int WindowFrontend::ms_to_wait(TimePoint now) const
{
    long long wait_ms = longest_wait_ms;
    if (m_cursor.shown)
        wait_ms = ms_to_next_blink(ms_between(m_cursor_since, now));
    if (m_picture_changed || m_whole_wanted)
        wait_ms = std::min(wait_ms, ms_between(now, m_last_render + render_interval) + 1);
    return static_cast<int>(std::clamp(wait_ms, 1LL, static_cast<long long>(longest_wait_ms)));
}

bool WindowFrontend::render_due(TimePoint now) const
{
    return (m_picture_changed || m_whole_wanted || m_cursor_drawn_on != cursor_on(now))
        && now - m_last_render >= render_interval;
}

const Picture& WindowFrontend::picture_to_draw(const Frame& shown, bool with_cursor)
{
    const Picture& dots = dots_to_draw(shown, with_cursor);
    if (!m_help_shown)
        return dots;
    m_with_help = dots;
    draw_help(m_with_help);
    return m_with_help;
}

const Picture& WindowFrontend::dots_to_draw(const Frame& shown, bool with_cursor)
{
    if (shown.dots.indices.empty()) {
        if (m_blank.indices.empty())
            m_blank = Picture { 640, screen_height, std::vector<std::uint8_t>(640 * screen_height, 0),
                { shown.palette[0] } };
        return m_blank;
    }
    const bool cursor = with_cursor && shown.cursor.shown;
    if (cursor) {
        m_with_cursor = shown.dots;
        draw_cursor(m_with_cursor, shown.cursor);
    }
    const Picture& dots = cursor ? m_with_cursor : shown.dots;
    if (!m_monitor)
        return dots;
    const Palette palette = look_palette(*m_monitor);
    m_in_monitor = dots;
    for (std::size_t i = 0; i < m_in_monitor.palette.size() && i < shown.colour_numbers.size(); ++i)
        m_in_monitor.palette[i] = palette[shown.colour_numbers[i] & 0x0FU];
    return m_in_monitor;
}

namespace {

constexpr std::array<std::pair<Monitor, std::string_view>, 4> monitor_names { {
    { Monitor::Colour, "colour" },
    { Monitor::Green, "green" },
    { Monitor::Amber, "amber" },
    { Monitor::White, "white" },
} };

// The look whose palette the frame shows: the one chosen at the start.
MonitorLook look_of(const Palette& palette)
{
    for (const Colour6 colour6 : { Colour6::Brown, Colour6::DarkYellow })
        for (const auto& [monitor, name] : monitor_names) {
            if (look_palette(MonitorLook { monitor, colour6 }) == palette)
                return MonitorLook { monitor, colour6 };
        }
    return MonitorLook {};
}

} // namespace

void WindowFrontend::switch_monitor(const Frame& shown)
{
    MonitorLook look = m_monitor.value_or(look_of(shown.palette));
    std::size_t next = 0;
    for (std::size_t i = 0; i < monitor_names.size(); ++i) {
        if (monitor_names[i].first == look.monitor)
            next = (i + 1) % monitor_names.size();
    }
    look.monitor = monitor_names[next].first;
    m_monitor = look;
    m_picture_changed = true;
    show_notice("monitor: " + std::string(monitor_names[next].second));
}

void WindowFrontend::switch_crt()
{
    m_renderer.set_crt(!m_renderer.crt());
    m_picture_changed = true;
    m_whole_wanted = true;
    show_notice(m_renderer.crt() ? "picture tube" : "sharp picture");
}

void WindowFrontend::render(const Frame& shown, TimePoint now, WindowPixels* out)
{
    const bool on = cursor_on(now);
    m_renderer.draw(picture_to_draw(shown, on), m_whole_wanted, out);
    m_cursor_drawn_on = on;
    m_picture_changed = false;
    m_whole_wanted = false;
    m_last_render = now;
}

void WindowFrontend::render_if_due(const Frame& shown)
{
    const TimePoint now = clock_now();
    if (render_due(now))
        render(shown, now);
}

void WindowFrontend::present(const Frame& frame)
{
    note(frame);
    render_if_due(frame);
}

void WindowFrontend::update_title()
{
    std::string title = controls() != nullptr ? state_title(window_title, controls()->state()) : window_title;
    if (!m_recording.empty())
        title += " \u2014 recording " + shown_text(std::filesystem::path(m_recording).filename().string());
    if (!m_failure.empty())
        title += " \u2014 " + m_failure;
    if (!m_notice.empty())
        title += " \u2014 " + m_notice;
    if (title != m_title) {
        m_title = title;
        SDL_SetWindowTitle(m_session.window(), m_title.c_str());
    }
}

void WindowFrontend::show_notice(const std::string& notice)
{
    m_notice = notice;
    m_notice_until = clock_now() + notice_time;
    update_title();
}

void WindowFrontend::show_failure(const std::string& failure)
{
    m_failure = failure;
    update_title();
}

void WindowFrontend::end_notice_when_due()
{
    if (m_notice_until && clock_now() >= *m_notice_until) {
        m_notice.clear();
        m_notice_until.reset();
    }
}

Input WindowFrontend::input()
{
    if (m_session.ending())
        return Input::Stop;
    update_title();
    update_pointer();
    return Input::Open;
}

Input WindowFrontend::pump(KeyQueue& keys, Wait wait, const Frame& shown)
{
    if (m_session.ending())
        return Input::Stop;
    note(shown);
    if (wait == Wait::No) {
        if (clock_now() - m_last_events >= event_interval) {
            take_events(keys, shown);
            render_if_due(shown);
        }
        return input();
    }
    take_events(keys, shown);
    if (m_session.ending() || !keys.empty())
        return input();
    const TimePoint now = clock_now();
    if (render_due(now))
        render(shown, now);
    SDL_Event event;
    if (m_session.next_event(event, ms_to_wait(now)))
        handle(event, keys, shown);
    return input();
}

void WindowFrontend::give_back(const Frame&)
{
    if (!m_settings.state_folder.empty() && m_session.window() != nullptr && !m_session.full_screen()) {
        WindowPlace place;
        const SDL_Point corner = m_session.frame_place();
        place.x = corner.x;
        place.y = corner.y;
        SDL_GetWindowSize(m_session.window(), &place.width, &place.height);
        write_window_place(m_settings.state_folder, place);
    }
    m_renderer.drop_texture();
    m_session.close();
}

int WindowFrontend::exit_status(int program_status) const
{
    return ending_status(m_session.ending_signal(), program_status);
}

WindowPixels WindowFrontend::capture(const Frame& shown)
{
    note(shown);
    WindowPixels pixels;
    render(shown, clock_now(), &pixels);
    return pixels;
}

void WindowFrontend::take_events(KeyQueue& keys, const Frame& shown)
{
    SDL_Event event;
    while (m_session.next_event(event, 0))
        handle(event, keys, shown);
    m_last_events = clock_now();
    end_notice_when_due();
    update_pointer();
}

void WindowFrontend::update_pointer()
{
    const bool shown = !m_session.full_screen() && clock_now() - m_pointer_moved < pointer_still_time;
    if (shown != m_pointer_shown) {
        m_pointer_shown = shown;
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    }
}

void WindowFrontend::handle(const SDL_Event& event, KeyQueue& keys, const Frame& shown)
{
    switch (event.type) {
    case SDL_WINDOWEVENT: m_whole_wanted = true; break;
    case SDL_RENDER_DEVICE_RESET:
    case SDL_RENDER_TARGETS_RESET:
        m_renderer.drop_texture(); // lost with the device, or what was drawn into them
        m_whole_wanted = true;
        break;
    case SDL_MOUSEMOTION:
        m_pointer_moved = clock_now();
        update_pointer();
        break;
    case SDL_KEYDOWN: handle_key(event.key, keys, shown); break;
    case SDL_TEXTINPUT:
        // The character of Ctrl with + or -, or of Alt with a letter of the
        // looks, is not typed.
        if (m_drop_text && std::string_view(event.text.text).size() == 1
            && std::string_view("+=-mMcC").find(event.text.text[0]) != std::string_view::npos) {
            m_drop_text = false;
            break;
        }
        m_drop_text = false;
        for (const Key key : keys_of_text(event.text.text))
            keys.type(key);
        break;
    default: break;
    }
}

void WindowFrontend::handle_key(const SDL_KeyboardEvent& event, KeyQueue& keys, const Frame& shown)
{
    const HotKey hot = hot_key_of(event.keysym);
    m_drop_text
        = hot == HotKey::Faster || hot == HotKey::Slower || hot == HotKey::MonitorLook || hot == HotKey::CrtLook;
    if (hot == HotKey::Help && event.repeat == 0) {
        m_help_shown = !m_help_shown;
        m_picture_changed = true;
    } else if (hot == HotKey::Pause && event.repeat == 0) {
        if (controls() != nullptr)
            controls()->toggle_pause();
    } else if (hot == HotKey::StepFrame) {
        if (controls() != nullptr)
            controls()->step_frame();
    } else if (hot == HotKey::Faster || hot == HotKey::Slower) {
        if (controls() != nullptr)
            controls()->step_speed(hot == HotKey::Faster ? 1 : -1);
    } else if (hot == HotKey::FullScreen && event.repeat == 0) {
        m_session.toggle_full_screen();
        m_whole_wanted = true;
    } else if (hot == HotKey::Screenshot && event.repeat == 0) {
        write_screenshot(shown);
    } else if (hot == HotKey::MonitorLook && event.repeat == 0) {
        switch_monitor(shown);
    } else if (hot == HotKey::CrtLook && event.repeat == 0) {
        switch_crt();
    } else if (hot == HotKey::Record && event.repeat == 0) {
        toggle_recording();
    } else if (hot == HotKey::None) {
        if (const std::optional<Key> key = key_of(event.keysym))
            keys.type(*key);
    }
}

void WindowFrontend::write_screenshot(const Frame& shown)
{
    if (shown.dots.indices.empty())
        return;
    const std::string name = file_name_in({}, ".png");
    const Picture picture = screenshot_of(dots_to_draw(shown, m_cursor_drawn_on));
    const auto written = [&](const std::string& path) {
        std::fprintf(stderr, "ormit-demo: screenshot written to %s\n", shown_text(full_name(path)).c_str());
        show_notice("screenshot saved: " + shown_text(std::filesystem::path(path).filename().string()));
    };
    try {
        write_png(name, picture);
        written(name);
        return;
    } catch (const std::exception& error) {
        // The current folder cannot take it: the pictures folder then; should
        // that fail too, the current folder's reason is given. The program
        // goes on whatever went wrong with the file; the title gives the
        // reason alone.
        std::string no_folder;
        if (const std::string folder = fallback_folder(no_folder); !folder.empty()) {
            const std::string other = file_name_in(folder, ".png");
            try {
                write_png(other, picture);
                written(other);
                return;
            } catch (const std::exception&) {
            }
        }
        std::fprintf(stderr, "ormit-demo: screenshot failed: %s\n", error.what());
        if (!no_folder.empty())
            std::fprintf(
                stderr, "ormit-demo: no pictures folder to take it instead: %s\n", shown_text(no_folder).c_str());
        const std::string message = error.what();
        const std::string named = "cannot write " + shown_text(name) + ": ";
        show_notice("screenshot failed: " + (message.rfind(named, 0) == 0 ? message.substr(named.size()) : message));
    }
}

void WindowFrontend::toggle_recording()
{
    Controls* run = controls();
    if (run == nullptr || !run->can_record()) {
        show_notice("recording failed: this build records no GIF files");
        return;
    }
    const std::string shown_name = shown_text(std::filesystem::path(m_recording).filename().string());
    if (run->recording()) {
        // The Host tells a failure as it tells the other files'.
        const bool written = run->stop_recording();
        m_recording.clear();
        if (written)
            show_notice("recorded " + shown_name);
        else
            update_title();
        return;
    }
    // Where a screenshot would go: the current folder, else the pictures
    // folder; should neither take it, the current folder's reason is given.
    std::string name = file_name_in({}, ".gif");
    if (std::string why = reason_not_writable(name); !why.empty()) {
        std::string no_folder;
        const std::string folder = fallback_folder(no_folder);
        const std::string other = folder.empty() ? std::string() : file_name_in(folder, ".gif");
        if (other.empty() || !reason_not_writable(other).empty()) {
            std::fprintf(stderr, "ormit-demo: recording failed: %s\n", why.c_str());
            const std::string named = "cannot write " + shown_text(name) + ": ";
            show_notice("recording failed: " + (why.rfind(named, 0) == 0 ? why.substr(named.size()) : why));
            return;
        }
        name = other;
    }
    // Named in full, so the line at the end names it as this one does.
    name = full_name(name);
    try {
        run->start_recording(name);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ormit-demo: recording failed: %s\n", error.what());
        show_notice(std::string("recording failed: ") + error.what());
        return;
    }
    m_recording = name;
    m_notice.clear(); // the last recording's
    m_notice_until.reset();
    std::fprintf(stderr, "ormit-demo: recording into %s\n", shown_text(name).c_str());
    update_title();
}

// As shown in a window; at N times 320 x 200 when asked (the text screen's
// 640 dots at least once across); in full screen in the display's shape, at
// the whole factor of the dots across that fits the picture shown, so every
// dot is as wide as every other and the rows are repeated as evenly as they
// go.
Picture WindowFrontend::screenshot_of(const Picture& drawn) const
{
    const auto whole = [&](int across, int down) {
        return stretched_picture(drawn, drawn.width * std::max(1, across), drawn.height * std::max(1, down));
    };
    if (m_settings.screenshot_scale) {
        const int scale = *m_settings.screenshot_scale;
        return whole(screen_width * scale / drawn.width, scale);
    }
    const Rect rect = m_renderer.shown_rect();
    if (m_session.full_screen()) {
        const int width = drawn.width * std::max(1, rect.width / drawn.width);
        const WindowSize one = window_size_for_scale(1, m_settings.shape);
        return stretched_picture(drawn, width, width * one.height / one.width);
    }
    return stretched_picture(drawn, rect.width, rect.height);
}

} // namespace ormit::platform

// The window's entry in the list of back ends, as the module hands it to the
// program that loads it (see loader.cpp).
extern "C" const ormit::platform::Backend* ormit_window_module_backend()
{
    using namespace ormit::platform;
    static const Backend backend { "window", window_display_available, Pacing::Timed,
        [](const BackendSettings& given) -> std::unique_ptr<Frontend> {
            WindowSettings settings;
            settings.shape = given.shape;
            settings.state_folder = window_state_folder();
            // The window comes back where it was, unless a scale is asked for.
            if (given.window_scale) {
                settings.size = window_size_for_scale(*given.window_scale, given.shape);
            } else if (const std::optional<WindowPlace> kept = read_window_place(settings.state_folder)) {
                settings.size = WindowSize { kept->width, kept->height };
                settings.place = SDL_Point { kept->x, kept->y };
            }
            settings.crt = given.crt;
            settings.scale_mode = given.scale_mode;
            settings.screenshot_scale = given.screenshot_scale;
            return std::make_unique<WindowFrontend>(settings);
        } };
    return &backend;
}
