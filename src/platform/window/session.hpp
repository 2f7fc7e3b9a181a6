#pragma once
// The window's side of the desktop: SDL's video, the window itself and its
// events, full screen, and the interrupt (Ctrl+C in the terminal that
// started the program), which ends the program as closing the window does.

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "platform/backend.hpp"

#include <cstdint>
#include <optional>
#include <signal.h>

namespace ormit::platform {

struct WindowSize {
    int width = 0;
    int height = 0;
};

// scale times 320x240 (320x200 with square pixels).
WindowSize window_size_for_scale(int scale, DisplayShape shape);

// True when a desktop can take a window.
bool window_display_available();

class WindowSession {
public:
    // Opens the window, size or a size for the desktop; throws PlatformError
    // when it cannot.
    WindowSession(std::optional<WindowSize> size, DisplayShape shape);
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // Closes the window and gives the interrupt back; nothing once closed.
    void close();

    SDL_Window* window() const { return m_window; }
    // No renderer: the picture is drawn into the window's own surface.
    SDL_Renderer* renderer() const { return m_renderer; }

    // Takes the next event, waiting up to wait_ms for one (0: only looks);
    // false when none came. Closing the window is noted here.
    bool next_event(SDL_Event& event, int wait_ms);
    // The window was closed or an interrupt came.
    bool ending();
    bool interrupted() const { return m_interrupted; }

    void toggle_full_screen();

private:
    void start_video();
    void create(WindowSize size, bool with_renderer);
    // Without a graphics processor, drawing into the window's own surface
    // and sending only what changed costs a fraction of a renderer that
    // draws the whole window every time.
    void prefer_window_surface(WindowSize size);
    void catch_interrupt();
    void fail(const char* why);

    DisplayShape m_shape;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    struct sigaction m_previous_interrupt {};
    bool m_video_started = false;
    bool m_handling_interrupt = false;
    bool m_interrupted = false;
    bool m_closed = false;
};

} // namespace ormit::platform
