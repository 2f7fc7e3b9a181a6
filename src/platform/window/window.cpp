#include "platform/window/window.hpp"

#include "platform/files.hpp"
#include "platform/window/keys.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace ormit::platform {

namespace {

// Renders no more often than this; a present in between is drawn when due.
constexpr auto render_interval = std::chrono::milliseconds(10);
// Events are looked at no more often than this while the program runs.
constexpr auto event_interval = std::chrono::milliseconds(10);
// The longest wait for an event, so an interrupt is seen soon.
constexpr int longest_wait_ms = 100;
// How long a notice stays in the window's title.
constexpr auto notice_time = std::chrono::seconds(4);
constexpr const char* window_title = "ormit-demo";

// A name in the current folder that is not taken yet. Nothing here throws:
// the folder may be gone or unreadable, and writing the file then says why.
std::string screenshot_name()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string name = std::string("ormit-demo-") + stamp + ".png";
    std::error_code error;
    for (int n = 2; std::filesystem::exists(name, error) && n < 1000; ++n)
        name = std::string("ormit-demo-") + stamp + "-" + std::to_string(n) + ".png";
    return name;
}

// The name in full where the current folder can be found.
std::string full_name(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(name, error);
    return error ? name : path.string();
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

WindowFrontend::WindowFrontend(const WindowSettings& settings)
    : m_session(settings.size, settings.shape)
    , m_renderer(m_session, settings.shape)
{
    m_session.on_display_lost([this] { say_last_words(); });
    const Clock::time_point now = Clock::now();
    m_last_events = now;
    m_last_render = now - render_interval;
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
        m_cursor_since = Clock::now(); // the cursor shows at once where it lands
    m_cursor = frame.cursor;
}

bool WindowFrontend::cursor_on(Clock::time_point now) const
{
    return m_cursor.shown && (ms_between(m_cursor_since, now) / cursor_blink_ms) % 2 == 0;
}

// Until the cursor blinks next or a pending render is due; at most the
// longest wait.
int WindowFrontend::ms_to_wait(Clock::time_point now) const
{
    long long wait_ms = longest_wait_ms;
    if (m_cursor.shown)
        wait_ms = cursor_blink_ms - ms_between(m_cursor_since, now) % cursor_blink_ms;
    if (m_picture_changed || m_whole_wanted)
        wait_ms = std::min(wait_ms, ms_between(now, m_last_render + render_interval) + 1);
    return static_cast<int>(std::clamp(wait_ms, 1LL, static_cast<long long>(longest_wait_ms)));
}

bool WindowFrontend::render_due(Clock::time_point now) const
{
    return (m_picture_changed || m_whole_wanted || m_cursor_drawn_on != cursor_on(now))
        && now - m_last_render >= render_interval;
}

const Picture& WindowFrontend::picture_to_draw(const Frame& shown, bool with_cursor)
{
    if (shown.dots.indices.empty()) {
        if (m_blank.indices.empty())
            m_blank = Picture { 640, screen_height, std::vector<std::uint8_t>(640 * screen_height, 0),
                { shown.palette[0] } };
        return m_blank;
    }
    if (!with_cursor || !shown.cursor.shown)
        return shown.dots;
    m_with_cursor = shown.dots;
    draw_cursor(m_with_cursor, shown.cursor);
    return m_with_cursor;
}

void WindowFrontend::render(const Frame& shown, Clock::time_point now, WindowPixels* out)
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
    const Clock::time_point now = Clock::now();
    if (render_due(now))
        render(shown, now);
}

void WindowFrontend::present(const Frame& frame)
{
    note(frame);
    render_if_due(frame);
}

void WindowFrontend::show_notice(const std::string& notice)
{
    SDL_SetWindowTitle(m_session.window(), (std::string(window_title) + " \u2014 " + notice).c_str());
    m_notice_until = Clock::now() + notice_time;
}

void WindowFrontend::end_notice_when_due()
{
    if (m_notice_until && Clock::now() >= *m_notice_until) {
        SDL_SetWindowTitle(m_session.window(), window_title);
        m_notice_until.reset();
    }
}

Input WindowFrontend::input() { return m_session.ending() ? Input::Stop : Input::Open; }

Input WindowFrontend::pump(KeyQueue& keys, Wait wait, const Frame& shown)
{
    if (m_session.ending())
        return Input::Stop;
    note(shown);
    if (wait == Wait::No) {
        if (Clock::now() - m_last_events >= event_interval) {
            take_events(keys, shown);
            render_if_due(shown);
        }
        return input();
    }
    take_events(keys, shown);
    if (m_session.ending() || !keys.empty())
        return input();
    const Clock::time_point now = Clock::now();
    if (render_due(now))
        render(shown, now);
    SDL_Event event;
    if (m_session.next_event(event, ms_to_wait(now)))
        handle(event, keys, shown);
    return input();
}

void WindowFrontend::give_back(const Frame&)
{
    m_renderer.drop_texture();
    m_session.close();
}

int WindowFrontend::exit_status(int program_status) const
{
    return m_session.ending_signal() != 0 ? 128 + m_session.ending_signal() : program_status;
}

WindowPixels WindowFrontend::capture(const Frame& shown)
{
    note(shown);
    WindowPixels pixels;
    render(shown, Clock::now(), &pixels);
    return pixels;
}

void WindowFrontend::take_events(KeyQueue& keys, const Frame& shown)
{
    SDL_Event event;
    while (m_session.next_event(event, 0))
        handle(event, keys, shown);
    m_last_events = Clock::now();
    end_notice_when_due();
}

void WindowFrontend::handle(const SDL_Event& event, KeyQueue& keys, const Frame& shown)
{
    switch (event.type) {
    case SDL_WINDOWEVENT: m_whole_wanted = true; break;
    case SDL_RENDER_DEVICE_RESET:
        m_renderer.drop_texture(); // lost with the device
        m_whole_wanted = true;
        break;
    case SDL_KEYDOWN: handle_key(event.key, keys, shown); break;
    case SDL_TEXTINPUT:
        for (const Key key : keys_of_text(event.text.text))
            keys.type(key);
        break;
    default: break;
    }
}

void WindowFrontend::handle_key(const SDL_KeyboardEvent& event, KeyQueue& keys, const Frame& shown)
{
    const HotKey hot = hot_key_of(event.keysym);
    if (hot == HotKey::FullScreen && event.repeat == 0) {
        m_session.toggle_full_screen();
        m_whole_wanted = true;
    } else if (hot == HotKey::Screenshot && event.repeat == 0) {
        write_screenshot(shown);
    } else if (hot == HotKey::None) {
        if (const std::optional<Key> key = key_of(event.keysym))
            keys.type(*key);
    }
}

void WindowFrontend::write_screenshot(const Frame& shown)
{
    if (shown.dots.indices.empty())
        return;
    const Rect rect = m_renderer.shown_rect();
    const std::string name = screenshot_name();
    try {
        write_png(name, stretched_picture(picture_to_draw(shown, m_cursor_drawn_on), rect.width, rect.height));
        std::fprintf(stderr, "ormit-demo: screenshot written to %s\n", full_name(name).c_str());
        show_notice("screenshot saved: " + name);
    } catch (const std::exception& error) {
        // The program goes on whatever went wrong with the file; the title
        // gives the reason alone.
        std::fprintf(stderr, "ormit-demo: screenshot failed: %s\n", error.what());
        const std::string message = error.what();
        const std::string named = "cannot write " + name + ": ";
        show_notice("screenshot failed: " + (message.rfind(named, 0) == 0 ? message.substr(named.size()) : message));
    }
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
            if (given.window_scale)
                settings.size = window_size_for_scale(*given.window_scale, given.shape);
            return std::make_unique<WindowFrontend>(settings);
        } };
    return &backend;
}
