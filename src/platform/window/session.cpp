#include "platform/window/session.hpp"

#include "platform/error.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ormit::platform {

namespace {

// Set by the SIGINT handler, read by the window between events.
volatile std::sig_atomic_t interrupt_seen = 0;

extern "C" void note_interrupt(int) { interrupt_seen = 1; }

bool has_value(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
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

WindowSession::WindowSession(std::optional<WindowSize> size, DisplayShape shape)
    : m_shape(shape)
{
    start_video();
    const WindowSize opened = size ? *size : size_for_desktop(m_shape);
    create(opened, true);
    if (m_renderer != nullptr && !has_value("SDL_RENDER_DRIVER") && renders_in_software(m_renderer))
        prefer_window_surface(opened);
    if (m_window == nullptr || (m_renderer == nullptr && SDL_GetWindowSurface(m_window) == nullptr))
        fail(SDL_GetError());
    SDL_StartTextInput();
    catch_interrupt();
}

WindowSession::~WindowSession() { close(); }

void WindowSession::start_video()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw PlatformError(std::string("cannot open a window: ") + SDL_GetError());
    m_video_started = true;
    if (!on_a_display())
        fail("no desktop to show it on");
}

void WindowSession::create(WindowSize size, bool with_renderer)
{
    m_window = SDL_CreateWindow("ormit-demo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (m_window != nullptr && with_renderer)
        m_renderer = SDL_CreateRenderer(m_window, -1, 0);
}

void WindowSession::prefer_window_surface(WindowSize size)
{
    SDL_DestroyRenderer(m_renderer);
    SDL_DestroyWindow(m_window);
    m_renderer = nullptr;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    create(size, false);
}

void WindowSession::catch_interrupt()
{
    interrupt_seen = 0;
    struct sigaction action {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    m_handling_interrupt = sigaction(SIGINT, &action, &m_previous_interrupt) == 0;
}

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
    if (m_handling_interrupt)
        sigaction(SIGINT, &m_previous_interrupt, nullptr);
    m_handling_interrupt = false;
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
    if (interrupt_seen != 0)
        m_interrupted = true;
    return m_interrupted || m_closed;
}

void WindowSession::toggle_full_screen()
{
    const bool full = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(m_window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

} // namespace ormit::platform
