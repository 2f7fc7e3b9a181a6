#include "platform/window/session.hpp"

#include "platform/error.hpp"
#include "platform/window/icon.hpp"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace ormit::platform {

namespace {

bool has_value(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool sdl_log_wanted()
{
    const char* value = std::getenv("ORMIT_SDL_LOG");
    return value != nullptr && std::string_view(value) == "1";
}

extern "C" void drop_sdl_log(void*, int, SDL_LogPriority, const char*) {}

// While SDL starts its video and opens the window, SDL's own log lines and
// what the libraries under it print on their own (without a desktop,
// libwayland's "XDG_RUNTIME_DIR is invalid") are dropped, unless
// ORMIT_SDL_LOG=1 asks for them; the program's own message follows alone.
class QuietLibraries {
public:
    QuietLibraries()
    {
        if (sdl_log_wanted())
            return;
        SDL_LogSetOutputFunction(drop_sdl_log, nullptr);
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && nothing >= 0 && ::dup2(nothing, STDERR_FILENO) < 0) {
            ::close(m_saved);
            m_saved = -1;
        }
        if (nothing >= 0)
            ::close(nothing);
    }
    ~QuietLibraries()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    QuietLibraries(const QuietLibraries&) = delete;
    QuietLibraries& operator=(const QuietLibraries&) = delete;

private:
    int m_saved = -1;
};

// What runs when the X connection is lost: set by the session open now.
std::function<void()>& last_words()
{
    static std::function<void()> words;
    return words;
}

// The X library's handler of a lost connection: it must not come back (the
// library would end the process with status 1 then), so the program's files
// are finished here and the process ends as after a hang-up.
extern "C" int on_x_connection_lost(void*)
{
    static bool saying = false;
    if (!saying && last_words()) {
        saying = true;
        try {
            last_words()();
        } catch (...) {
            std::fputs("ormit-demo: the files could not all be finished\n", stderr);
        }
    }
    std::fputs("ormit-demo: the display went away\n", stderr);
    std::fflush(stderr);
    ::_exit(129);
}

// Installs the handler through the X library SDL uses, found at run time,
// so nothing here is built against X. The library stays loaded from then on
// (SDL links it, or the handle taken here keeps it).
void catch_connection_loss()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::string_view(driver) != "x11")
        return;
    void* set_handler = ::dlsym(RTLD_DEFAULT, "XSetIOErrorHandler");
    if (set_handler == nullptr) {
        if (void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
            set_handler = ::dlsym(x11, "XSetIOErrorHandler");
    }
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (set_handler != nullptr)
        reinterpret_cast<SetHandler>(set_handler)(on_x_connection_lost);
}

// The X library's function name, found at run time as for the handler of a
// lost connection.
void* x_function(const char* name)
{
    void* function = ::dlsym(RTLD_DEFAULT, name);
    if (function == nullptr) {
        if (void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
            function = ::dlsym(x11, name);
    }
    return function;
}

// Whether a window manager runs that can make a window full screen: on X,
// one that says so on the root window (_NET_SUPPORTING_WM_CHECK); on other
// desktops there always is one.
bool window_manager_runs()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::string_view(driver) != "x11")
        return true;
    using Open = void* (*)(const char*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using RootWindow = unsigned long (*)(void*);
    using GetProperty = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
        int*, unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    using Close = int (*)(void*);
    const auto open = reinterpret_cast<Open>(x_function("XOpenDisplay"));
    const auto intern_atom = reinterpret_cast<InternAtom>(x_function("XInternAtom"));
    const auto root_window = reinterpret_cast<RootWindow>(x_function("XDefaultRootWindow"));
    const auto get_property = reinterpret_cast<GetProperty>(x_function("XGetWindowProperty"));
    const auto free = reinterpret_cast<Free>(x_function("XFree"));
    const auto close = reinterpret_cast<Close>(x_function("XCloseDisplay"));
    if (open == nullptr || intern_atom == nullptr || root_window == nullptr || get_property == nullptr
        || free == nullptr || close == nullptr)
        return true;
    void* display = open(nullptr);
    if (display == nullptr)
        return true;
    bool found = false;
    // Only if it exists: a window manager that ran once made it.
    if (const unsigned long check = intern_atom(display, "_NET_SUPPORTING_WM_CHECK", 1); check != 0) {
        unsigned long type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        constexpr unsigned long any_type = 0;
        if (get_property(display, root_window(display), check, 0, 1, 0, any_type, &type, &format, &items, &after, &data)
                == 0
            && items > 0)
            found = true;
        if (data != nullptr)
            free(data);
    }
    close(display);
    return found;
}

// SDL's X11 code gives the window manager the title in UTF-8
// (_NET_WM_NAME) only when the C library's character type is a UTF-8 one:
// the user's own, else C.UTF-8. Nothing else of the locale changes, so
// numbers are written as before.
void take_utf8_character_type()
{
    const char* chosen = std::setlocale(LC_CTYPE, "");
    if (chosen == nullptr || std::string_view(::nl_langinfo(CODESET)) != "UTF-8")
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The probe's video, kept open when it found a desktop: the window takes it
// over, so the X server never loses its last client in between (a bare X
// server that resets then would turn the window away).
bool& probe_video_open()
{
    static bool open = false;
    return open;
}

// SDL falls back on drivers that show nothing when there is no desktop;
// those count only when asked for.
bool on_a_display()
{
    const std::string_view driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
    return has_value("SDL_VIDEODRIVER") || (driver != "offscreen" && driver != "dummy");
}

bool names_software(std::string_view name)
{
    for (const std::string_view software : { "llvmpipe", "softpipe", "Software Rasterizer", "swrast" }) {
        if (name.find(software) != std::string_view::npos)
            return true;
    }
    return false;
}

// The name OpenGL gives its renderer; empty when it gives none.
std::string_view gl_renderer_name()
{
    using GetString = const unsigned char* (*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int gl_renderer = 0x1F01;
    const unsigned char* name = get_string != nullptr ? get_string(gl_renderer) : nullptr;
    return name != nullptr ? std::string_view(reinterpret_cast<const char*>(name)) : std::string_view();
}

// SDL's own software renderer, or an OpenGL one whose OpenGL is done in
// software (as on a machine without a graphics processor, or a virtual
// display).
bool renders_in_software(SDL_Renderer* renderer)
{
    SDL_RendererInfo info {};
    if (SDL_GetRendererInfo(renderer, &info) != 0)
        return false;
    const std::string_view name(info.name);
    if (name == "software")
        return true;
    return name.substr(0, 6) == "opengl" && names_software(gl_renderer_name());
}

// The largest whole multiple of the display's size that leaves room on the desktop.
WindowSize size_for_desktop(DisplayShape shape)
{
    SDL_Rect usable {};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return window_size_for_scale(2, shape);
    const WindowSize one = window_size_for_scale(1, shape);
    const int scale = std::max(1, std::min(usable.w * 17 / 20 / one.width, usable.h * 17 / 20 / one.height));
    return window_size_for_scale(scale, shape);
}

// A size asked for, or where it does not fit the desktop's usable part,
// the largest whole scale of the display's shape that does; cut to it only
// when not even scale 1 fits.
WindowSize within_usable(WindowSize size, DisplayShape shape)
{
    SDL_Rect usable { 0, 0, largest_window.width, largest_window.height };
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
        usable = SDL_Rect { 0, 0, largest_window.width, largest_window.height };
    const WindowSize room { std::min(usable.w, largest_window.width), std::min(usable.h, largest_window.height) };
    if (size.width > room.width || size.height > room.height) {
        const WindowSize one = window_size_for_scale(1, shape);
        size = window_size_for_scale(std::max(1, std::min(room.width / one.width, room.height / one.height)), shape);
    }
    return WindowSize { std::clamp(size.width, 1, room.width), std::clamp(size.height, 1, room.height) };
}

// A place for a window of size: on the display whose usable part holds the
// window's middle, moved so that all of it is there; none when no display
// holds it.
std::optional<SDL_Point> place_within_usable(SDL_Point place, WindowSize size)
{
    const SDL_Point middle { place.x + size.width / 2, place.y + size.height / 2 };
    for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
        SDL_Rect usable {};
        if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || SDL_PointInRect(&middle, &usable) == SDL_FALSE)
            continue;
        return SDL_Point { std::clamp(place.x, usable.x, std::max(usable.x, usable.x + usable.w - size.width)),
            std::clamp(place.y, usable.y, std::max(usable.y, usable.y + usable.h - size.height)) };
    }
    return std::nullopt;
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
    if (probe_video_open())
        return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    take_utf8_character_type();
    const QuietLibraries quiet;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    const bool available = on_a_display() && SDL_GetNumVideoDisplays() > 0;
    if (available)
        probe_video_open() = true;
    else
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return available;
}

WindowSession::WindowSession(std::optional<WindowSize> size, DisplayShape shape, std::optional<SDL_Point> place)
    : m_shape(shape)
{
    {
        const QuietLibraries quiet;
        start_video();
        const WindowSize opened = within_usable(size ? *size : size_for_desktop(m_shape), m_shape);
        if (place)
            m_place = place_within_usable(*place, opened);
        create(opened, true);
        if (m_renderer != nullptr && !has_value("SDL_RENDER_DRIVER") && renders_in_software(m_renderer))
            prefer_window_surface(opened);
    }
    if (m_window == nullptr || (m_renderer == nullptr && SDL_GetWindowSurface(m_window) == nullptr))
        fail(SDL_GetError());
    const WindowSize desktop = desktop_size();
    SDL_SetWindowMaximumSize(m_window, desktop.width, desktop.height);
    set_window_icon(m_window);
    SDL_StartTextInput();
    catch_signals();
    catch_connection_loss();
}

WindowSession::~WindowSession()
{
    close();
    last_words() = nullptr;
}

void WindowSession::on_display_lost(std::function<void()> words) { last_words() = std::move(words); }

void WindowSession::start_video()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    take_utf8_character_type();
    if (probe_video_open()) {
        probe_video_open() = false; // this session's to quit now
    } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw PlatformError(std::string("cannot open a window: ") + SDL_GetError());
    }
    m_video_started = true;
    if (!on_a_display())
        fail("no desktop to show it on");
}

void WindowSession::create(WindowSize size, bool with_renderer)
{
    const int x = m_place ? m_place->x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    const int y = m_place ? m_place->y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    m_window = SDL_CreateWindow(
        "ormit-demo", x, y, size.width, size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (m_window != nullptr && with_renderer)
        m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    // Each present waits for the display's next refresh where the renderer
    // can, so no picture is torn; SDL_RENDER_VSYNC=0 keeps it from waiting.
    // A present comes only with a changed picture, so waiting for it never
    // wakes the program at the display's rate.
    if (m_renderer != nullptr && SDL_GetHint(SDL_HINT_RENDER_VSYNC) == nullptr)
        SDL_RenderSetVSync(m_renderer, 1);
}

void WindowSession::prefer_window_surface(WindowSize size)
{
    SDL_DestroyRenderer(m_renderer);
    SDL_DestroyWindow(m_window);
    m_renderer = nullptr;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    create(size, false);
}

void WindowSession::catch_signals() { m_signals.emplace(); }

void WindowSession::fail(const char* why)
{
    const std::string message = std::string("cannot open a window: ") + why;
    close();
    throw PlatformError(message);
}

void WindowSession::close()
{
    if (!m_video_started)
        return;
    m_video_started = false;
    if (m_renderer != nullptr)
        SDL_DestroyRenderer(m_renderer);
    if (m_window != nullptr)
        SDL_DestroyWindow(m_window);
    m_renderer = nullptr;
    m_window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // A signal that came since the last look still ends the program with
    // its status.
    if (m_signals && m_signal == 0)
        m_signal = m_signals->first();
    m_signals.reset();
}

bool WindowSession::next_event(SDL_Event& event, int wait_ms)
{
    const bool got = wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) != 0 : SDL_PollEvent(&event) != 0;
    if (got
        && (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)))
        m_closed = true;
    return got;
}

bool WindowSession::ending()
{
    if (m_signals && m_signal == 0)
        m_signal = m_signals->first();
    return m_signal != 0 || m_closed;
}

bool WindowSession::full_screen() const
{
    return m_own_full_screen_from.has_value()
        || (m_window != nullptr && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0);
}

void WindowSession::toggle_own_full_screen()
{
    if (m_own_full_screen_from) {
        const SDL_Rect from = *m_own_full_screen_from;
        m_own_full_screen_from.reset();
        SDL_SetWindowSize(m_window, from.w, from.h);
        SDL_SetWindowPosition(m_window, from.x, from.y);
        SDL_SetWindowBordered(m_window, SDL_TRUE);
        return;
    }
    SDL_Rect from {};
    SDL_GetWindowPosition(m_window, &from.x, &from.y);
    SDL_GetWindowSize(m_window, &from.w, &from.h);
    const int display = std::max(0, SDL_GetWindowDisplayIndex(m_window));
    SDL_Rect bounds {};
    if (SDL_GetDisplayBounds(display, &bounds) != 0)
        return;
    m_own_full_screen_from = from;
    SDL_SetWindowBordered(m_window, SDL_FALSE);
    SDL_SetWindowPosition(m_window, bounds.x, bounds.y);
    SDL_SetWindowSize(m_window, std::min(bounds.w, largest_window.width), std::min(bounds.h, largest_window.height));
    SDL_RaiseWindow(m_window);
}

void WindowSession::toggle_full_screen()
{
    if (m_own_full_screen_from || !window_manager_runs()) {
        toggle_own_full_screen();
        return;
    }
    const bool full = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(m_window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

SDL_Point WindowSession::frame_place() const
{
    SDL_Point place {};
    SDL_GetWindowPosition(m_window, &place.x, &place.y);
    int top = 0;
    int left = 0;
    if (SDL_GetWindowBordersSize(m_window, &top, &left, nullptr, nullptr) == 0) {
        place.x -= left;
        place.y -= top;
    }
    return place;
}

WindowSize WindowSession::desktop_size() const
{
    const int display = m_window != nullptr ? SDL_GetWindowDisplayIndex(m_window) : 0;
    SDL_Rect bounds {};
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
        return largest_window;
    return WindowSize { std::min(bounds.w, largest_window.width), std::min(bounds.h, largest_window.height) };
}

bool WindowSession::within_desktop()
{
    if (m_window == nullptr)
        return false;
    const WindowSize desktop = desktop_size();
    const auto fits = [&] {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(m_window, &width, &height);
        return width <= desktop.width && height <= desktop.height;
    };
    if (fits())
        return true;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(m_window, &width, &height);
    SDL_SetWindowSize(m_window, std::min(width, desktop.width), std::min(height, desktop.height));
    return fits();
}

} // namespace ormit::platform
