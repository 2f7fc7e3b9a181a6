#pragma once
// The window's side of the desktop: SDL's video, the window itself and its
// events, full screen, and the ending signals (platform/signals.hpp), which
// end the program as closing the window does. The window never grows
// beyond what the desktop can show. Full screen is the desktop's, through
// the window manager; on an X display without one (a kiosk's bare X) the
// window itself is made borderless and as large as the display. SDL's own
// log lines are dropped unless ORMIT_SDL_LOG=1 is set.

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "platform/backend.hpp"
#include "platform/frame.hpp"
#include "platform/signals.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace ormit::platform {

struct WindowSize {
    int width = 0;
    int height = 0;
};

// scale times 320x240 (320x200 with square pixels).
WindowSize window_size_for_scale(int scale, DisplayShape shape);

// True when a desktop can take a window.
bool window_display_available();

// The largest window the program draws into: never more than this.
constexpr WindowSize largest_window { largest_picture_side, largest_picture_side };

class WindowSession {
public:
    // Opens the window, size or a size for the desktop, at place (the top
    // left corner of its frame, as window managers place a new window; moved within the usable part
    // of the display it is on; centred when it is on none) or centred;
    // throws PlatformError when it cannot.
    WindowSession(std::optional<WindowSize> size, DisplayShape shape, std::optional<SDL_Point> place = {});
    // The display's loss is no longer this session's to handle.
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // Closes the window and gives the signals back; nothing once closed.
    void close();

    SDL_Window* window() const { return m_window; }
    // No renderer: the picture is drawn into the window's own surface.
    SDL_Renderer* renderer() const { return m_renderer; }

    // Takes the next event, waiting up to wait_ms for one (0: only looks);
    // false when none came. Closing the window is noted here.
    bool next_event(SDL_Event& event, int wait_ms);
    // The window was closed or an ending signal came.
    bool ending();
    // The ending signal that came, 0 when none did.
    int ending_signal() const { return m_signal; }

    void toggle_full_screen();
    bool full_screen() const;
    // Where a window of this size and place opens again: the top left
    // corner of the window manager's frame around it.
    SDL_Point frame_place() const;

    // The desktop's size at the window's display, at most largest_window.
    WindowSize desktop_size() const;
    // Brings a window that was made larger than the desktop back within it;
    // false while it is still larger (nothing is to be drawn into it then).
    bool within_desktop();

    // Run when the connection to the display is lost, from where nothing
    // can unwind (the X library ends the process after it): last_words
    // finishes what the program writes, then the process ends with the
    // status of a hang-up (129).
    void on_display_lost(std::function<void()> last_words);

private:
    void start_video();
    void create(WindowSize size, bool with_renderer);
    // Without a graphics processor, drawing into the window's own surface
    // and sending only what changed costs a fraction of a renderer that
    // draws the whole window every time.
    void prefer_window_surface(WindowSize size);
    void catch_signals();
    void fail(const char* why);
    // Full screen as the window itself, where no window manager makes it.
    void toggle_own_full_screen();

    DisplayShape m_shape;
    std::optional<SDL_Point> m_place;
    // The window's place and size before a full screen of its own.
    std::optional<SDL_Rect> m_own_full_screen_from;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    std::optional<EndingSignals> m_signals;
    bool m_video_started = false;
    int m_signal = 0;
    bool m_closed = false;
};

} // namespace ormit::platform
