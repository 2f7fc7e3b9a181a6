#include "platform/window/window.hpp"

#include "platform/screen_state.hpp"
#include "platform/window/keys.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

namespace ormit::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Set by the SIGINT handler, read by the window between events.
volatile std::sig_atomic_t interrupt_seen = 0;

extern "C" void note_interrupt(int) { interrupt_seen = 1; }

// Renders no more often than this; a present in between is drawn when due.
constexpr auto render_interval = std::chrono::milliseconds(10);
// Events are looked at no more often than this while the program runs.
constexpr auto event_interval = std::chrono::milliseconds(10);
// The longest wait for an event, so an interrupt is seen soon.
constexpr int longest_wait_ms = 100;
// Keys typed beyond this many unread ones are lost, as on the machine.
constexpr std::size_t typed_keys_capacity = 32;

bool has_value(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// A name in the current folder that is not taken yet.
std::filesystem::path screenshot_path()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::filesystem::path path = std::string("ormit-demo-") + stamp + ".png";
    for (int n = 2; std::filesystem::exists(path); ++n)
        path = std::string("ormit-demo-") + stamp + "-" + std::to_string(n) + ".png";
    return std::filesystem::absolute(path);
}

// SDL falls back on drivers that show nothing when there is no desktop;
// those count only when asked for.
bool on_a_display()
{
    const std::string_view driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
    return has_value("SDL_VIDEODRIVER") || (driver != "offscreen" && driver != "dummy");
}

} // namespace

WindowSize window_size_for_scale(int scale, DisplayShape shape)
{
    return WindowSize { scale * 320, scale * (shape == DisplayShape::FourThree ? 240 : 200) };
}

bool window_display_available()
{
#if !defined(_WIN32) && !defined(__APPLE__)
    if (!has_value("DISPLAY") && !has_value("WAYLAND_DISPLAY") && !has_value("SDL_VIDEODRIVER"))
        return false;
#endif
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    const bool available = on_a_display() && SDL_GetNumVideoDisplays() > 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return available;
}

struct WindowFrontend::Impl {
    WindowSettings settings;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr; // the picture at its shown size
    int texture_width = 0;
    int texture_height = 0;
    SharpStretch stretch;
    // Without a renderer: the surface and the rectangle drawn last.
    const SDL_Surface* drawn_surface = nullptr;
    Rect drawn_rect;
    struct sigaction previous_interrupt {};
    bool video_started = false;
    bool handling_interrupt = false;
    bool interrupted = false;
    bool closed = false;

    std::deque<Key> keys;
    std::size_t scripted_keys = 0; // at the front of keys

    // What was presented last, to see whether anything changed.
    std::vector<std::uint8_t> state;
    std::vector<std::uint8_t> scratch;
    Picture picture;
    CursorMark cursor;
    Clock::time_point cursor_since {};

    // The cursor as it blinked in the frame drawn last.
    bool frame_cursor_on = false;
    bool picture_changed = false;
    bool render_wanted = false;
    Clock::time_point last_render {};
    Clock::time_point last_events {};

    explicit Impl(WindowSettings given)
        : settings(std::move(given))
    {
        keys.assign(settings.keys.begin(), settings.keys.end());
        scripted_keys = keys.size();
    }

    ~Impl() { close(); }

    void open()
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
        video_started = true;
        if (!on_a_display()) {
            close();
            throw WindowError("cannot open a window: no desktop to show it on");
        }
        const WindowSize size = settings.size ? *settings.size : size_for_desktop();
        create(size);
        if (renderer != nullptr && !has_value("SDL_RENDER_DRIVER") && renders_in_software()) {
            // Without a graphics processor, drawing into the window's own
            // surface and sending only what changed costs a fraction of a
            // renderer that draws the whole window every time.
            SDL_DestroyRenderer(renderer);
            SDL_DestroyWindow(window);
            renderer = nullptr;
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            create(size, false);
        }
        if (window == nullptr || (renderer == nullptr && SDL_GetWindowSurface(window) == nullptr)) {
            const std::string error = SDL_GetError();
            close();
            throw WindowError("cannot open a window: " + error);
        }
        SDL_StartTextInput();
        interrupt_seen = 0;
        struct sigaction action {};
        action.sa_handler = note_interrupt;
        sigemptyset(&action.sa_mask);
        handling_interrupt = sigaction(SIGINT, &action, &previous_interrupt) == 0;
        const Clock::time_point now = Clock::now();
        last_events = now;
        last_render = now - render_interval;
    }

    // Without a renderer the window's own surface is drawn into.
    void create(WindowSize size, bool with_renderer = true)
    {
        window = SDL_CreateWindow("ormit-demo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window != nullptr && with_renderer)
            renderer = SDL_CreateRenderer(window, -1, 0);
    }

    // SDL's own software renderer, or an OpenGL one whose OpenGL is done in
    // software (as on a machine without a graphics processor, or a virtual
    // display).
    bool renders_in_software() const
    {
        SDL_RendererInfo info {};
        if (SDL_GetRendererInfo(renderer, &info) != 0)
            return false;
        if (std::string_view(info.name) == "software")
            return true;
        if (std::string_view(info.name).substr(0, 6) != "opengl")
            return false;
        using GetString = const unsigned char* (*)(unsigned int);
        const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        constexpr unsigned int gl_renderer = 0x1F01;
        const unsigned char* name = get_string != nullptr ? get_string(gl_renderer) : nullptr;
        if (name == nullptr)
            return false;
        const std::string_view text(reinterpret_cast<const char*>(name));
        for (const std::string_view software : { "llvmpipe", "softpipe", "Software Rasterizer", "swrast" }) {
            if (text.find(software) != std::string_view::npos)
                return true;
        }
        return false;
    }

    void close()
    {
        if (!video_started)
            return;
        video_started = false;
        if (texture != nullptr)
            SDL_DestroyTexture(texture);
        if (renderer != nullptr)
            SDL_DestroyRenderer(renderer);
        if (window != nullptr)
            SDL_DestroyWindow(window);
        texture = nullptr;
        renderer = nullptr;
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (handling_interrupt)
            sigaction(SIGINT, &previous_interrupt, nullptr);
        handling_interrupt = false;
    }

    // The largest whole multiple of the display's size that leaves room on the desktop.
    WindowSize size_for_desktop() const
    {
        SDL_Rect usable {};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
            return window_size_for_scale(2, settings.shape);
        const WindowSize one = window_size_for_scale(1, settings.shape);
        const int scale = std::max(1, std::min(usable.w * 17 / 20 / one.width, usable.h * 17 / 20 / one.height));
        return window_size_for_scale(scale, settings.shape);
    }

    bool ending()
    {
        if (interrupt_seen != 0)
            interrupted = true;
        return interrupted || closed;
    }

    // Remembers the screen when it differs from the one presented last.
    void take(const Screen& screen)
    {
        screen_state(screen, scratch);
        const CursorMark mark = cursor_mark_of(screen);
        scratch.push_back(mark.shown ? 1 : 0);
        scratch.push_back(static_cast<std::uint8_t>(mark.row));
        scratch.push_back(static_cast<std::uint8_t>(mark.column));
        if (scratch == state)
            return;
        state.swap(scratch);
        picture = shown_picture(screen);
        if (mark.shown && !(cursor.shown && cursor.row == mark.row && cursor.column == mark.column))
            cursor_since = Clock::now(); // the cursor shows at once where it lands
        cursor = mark;
        picture_changed = true;
    }

    bool cursor_on(Clock::time_point now) const
    {
        if (!cursor.shown)
            return false;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - cursor_since).count();
        return (ms / cursor_blink_ms) % 2 == 0;
    }

    // How long until the cursor blinks next; the longest wait when it does not.
    int ms_to_blink(Clock::time_point now) const
    {
        if (!cursor.shown)
            return longest_wait_ms;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - cursor_since).count();
        return static_cast<int>(cursor_blink_ms - ms % cursor_blink_ms);
    }

    bool render_due(Clock::time_point now) const
    {
        return (picture_changed || render_wanted || frame_cursor_on != cursor_on(now))
            && now - last_render >= render_interval;
    }

    WindowSize output_size() const
    {
        WindowSize size;
        if (renderer != nullptr) {
            SDL_GetRendererOutputSize(renderer, &size.width, &size.height);
        } else if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
            size = WindowSize { surface->w, surface->h };
        }
        return size;
    }

    Rect shown_rect() const
    {
        const WindowSize size = output_size();
        return picture_rect(size.width, size.height, settings.shape);
    }

    Picture picture_with_cursor(bool cursor_on) const
    {
        Picture shown = picture;
        if (cursor_on)
            draw_cursor(shown, cursor);
        return shown;
    }

    // Draws the frame; with out, reads it back before it goes to the screen.
    void render(Clock::time_point now, Frame* out = nullptr)
    {
        if (picture.indices.empty())
            picture = Picture { 640, 200, std::vector<std::uint8_t>(640 * 200, 0), { cga_rgb.begin(), cga_rgb.end() } };
        const Rect rect = shown_rect();
        const bool on = cursor_on(now);
        const Rect changed = stretch.update(picture_with_cursor(on), rect.width, rect.height);
        frame_cursor_on = on;
        picture_changed = false;
        if (renderer != nullptr)
            render_with_renderer(rect, changed, out);
        else
            render_into_surface(rect, changed, out);
        last_render = now;
        render_wanted = false;
    }

    void render_with_renderer(const Rect& rect, const Rect& changed, Frame* out)
    {
        if (texture == nullptr || texture_width != rect.width || texture_height != rect.height) {
            if (texture != nullptr)
                SDL_DestroyTexture(texture);
            texture = SDL_CreateTexture(
                renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, rect.width, rect.height);
            texture_width = rect.width;
            texture_height = rect.height;
            if (texture != nullptr)
                SDL_UpdateTexture(texture, nullptr, stretch.pixels().data(), rect.width * 4);
        } else if (changed.width > 0) {
            const SDL_Rect area { changed.x, changed.y, changed.width, changed.height };
            SDL_UpdateTexture(texture, &area,
                &stretch.pixels()[static_cast<std::size_t>(changed.y * rect.width + changed.x)], rect.width * 4);
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        const SDL_Rect target { rect.x, rect.y, rect.width, rect.height };
        if (texture != nullptr)
            SDL_RenderCopy(renderer, texture, nullptr, &target);
        if (out != nullptr) {
            SDL_GetRendererOutputSize(renderer, &out->width, &out->height);
            std::vector<std::uint32_t> read(
                static_cast<std::size_t>(out->width) * static_cast<std::size_t>(out->height));
            SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, read.data(), out->width * 4);
            read_back(read, *out);
        }
        SDL_RenderPresent(renderer);
    }

    // The surface keeps what was drawn into it, so only the changed
    // rectangle is drawn and sent, unless the window was resized or uncovered.
    void render_into_surface(const Rect& rect, const Rect& changed, Frame* out)
    {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr)
            return;
        const bool whole = surface != drawn_surface || render_wanted || rect != drawn_rect;
        SDL_Surface* picture_surface
            = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(stretch.pixels().data()), rect.width,
                rect.height, 32, rect.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (picture_surface != nullptr) {
            SDL_SetSurfaceBlendMode(picture_surface, SDL_BLENDMODE_NONE);
            if (whole) {
                SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
                SDL_Rect target { rect.x, rect.y, rect.width, rect.height };
                SDL_BlitSurface(picture_surface, nullptr, surface, &target);
                SDL_UpdateWindowSurface(window);
            } else if (changed.width > 0) {
                SDL_Rect from { changed.x, changed.y, changed.width, changed.height };
                SDL_Rect target { rect.x + changed.x, rect.y + changed.y, changed.width, changed.height };
                SDL_BlitSurface(picture_surface, &from, surface, &target);
                SDL_UpdateWindowSurfaceRects(window, &target, 1);
            }
            SDL_FreeSurface(picture_surface);
        }
        drawn_surface = surface;
        drawn_rect = rect;
        if (out != nullptr) {
            out->width = surface->w;
            out->height = surface->h;
            std::vector<std::uint32_t> read(
                static_cast<std::size_t>(out->width) * static_cast<std::size_t>(out->height));
            SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                SDL_PIXELFORMAT_ARGB8888, read.data(), out->width * 4);
            read_back(read, *out);
        }
    }

    static void read_back(const std::vector<std::uint32_t>& read, Frame& out)
    {
        out.pixels.clear();
        for (const std::uint32_t pixel : read)
            out.pixels.push_back(Rgb { static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                static_cast<std::uint8_t>(pixel) });
    }

    void render_if_due()
    {
        const Clock::time_point now = Clock::now();
        if (render_due(now))
            render(now);
    }

    void toggle_full_screen()
    {
        const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        render_wanted = true;
    }

    void write_screenshot()
    {
        if (picture.indices.empty())
            return;
        const Rect rect = shown_rect();
        const std::filesystem::path path = screenshot_path();
        try {
            write_png(path.string(), stretched_picture(picture_with_cursor(frame_cursor_on), rect.width, rect.height));
            std::fprintf(stderr, "ormit-demo: screenshot written to %s\n", path.string().c_str());
        } catch (const FileError& error) {
            std::fprintf(stderr, "ormit-demo: %s\n", error.what());
        }
    }

    void type(Key key)
    {
        if (keys.size() - scripted_keys < typed_keys_capacity)
            keys.push_back(key);
    }

    void handle(const SDL_Event& event)
    {
        switch (event.type) {
        case SDL_QUIT: closed = true; break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                closed = true;
            else
                render_wanted = true;
            break;
        case SDL_RENDER_DEVICE_RESET:
            // The textures are lost with the device.
            if (texture != nullptr)
                SDL_DestroyTexture(texture);
            texture = nullptr;
            render_wanted = true;
            break;
        case SDL_KEYDOWN: {
            const HotKey hot = hot_key_of(event.key.keysym);
            if (hot == HotKey::FullScreen && event.key.repeat == 0)
                toggle_full_screen();
            else if (hot == HotKey::Screenshot && event.key.repeat == 0)
                write_screenshot();
            else if (hot == HotKey::None) {
                if (const std::optional<Key> key = key_of(event.key.keysym))
                    type(*key);
            }
            break;
        }
        case SDL_TEXTINPUT:
            for (const Key key : keys_of_text(event.text.text))
                type(key);
            break;
        default: break;
        }
    }

    void handle_events()
    {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
            handle(event);
        last_events = Clock::now();
    }

    std::optional<Key> next_key()
    {
        const Key key = keys.front();
        keys.pop_front();
        if (scripted_keys > 0)
            --scripted_keys;
        return key;
    }
};

WindowFrontend::WindowFrontend(WindowSettings settings)
    : m_impl(std::make_unique<Impl>(std::move(settings)))
{
    m_impl->open();
}

WindowFrontend::~WindowFrontend() = default;

StartupDisplay WindowFrontend::startup_display() const
{
    return StartupDisplay { AdapterMode::Text80, TextCursor { 1, 1 } };
}

void WindowFrontend::present(const Screen& screen)
{
    m_impl->take(screen);
    m_impl->render_if_due();
}

bool WindowFrontend::poll()
{
    Impl& impl = *m_impl;
    if (impl.ending())
        return false;
    if (Clock::now() - impl.last_events >= event_interval) {
        impl.handle_events();
        impl.render_if_due();
    }
    return !impl.ending();
}

std::optional<Key> WindowFrontend::wait_key(const Screen& screen)
{
    Impl& impl = *m_impl;
    impl.take(screen);
    for (;;) {
        impl.handle_events();
        if (impl.ending())
            return std::nullopt;
        if (!impl.keys.empty())
            return impl.next_key();
        const Clock::time_point now = Clock::now();
        if (impl.render_due(now))
            impl.render(now);
        int wait_ms = impl.ms_to_blink(now);
        if (impl.picture_changed || impl.render_wanted) {
            const auto due
                = std::chrono::duration_cast<std::chrono::milliseconds>(impl.last_render + render_interval - now);
            wait_ms = std::min(wait_ms, static_cast<int>(due.count()) + 1);
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, std::clamp(wait_ms, 1, longest_wait_ms)) != 0)
            impl.handle(event);
    }
}

void WindowFrontend::give_back(const Screen&) { m_impl->close(); }

int WindowFrontend::exit_status(int program_status) const { return m_impl->interrupted ? 130 : program_status; }

WindowFrontend::Frame WindowFrontend::capture()
{
    Frame frame;
    m_impl->render(Clock::now(), &frame);
    return frame;
}

std::uint32_t WindowFrontend::window_id() const { return SDL_GetWindowID(m_impl->window); }

} // namespace ormit::platform
