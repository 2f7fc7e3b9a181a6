#pragma once
// The window back end: the whole machine in a desktop window. Each present
// shows the frame's dots, enlarged by whole factors and stretched with a
// smooth filter to the display's shape, centred with black bars; the text
// cursor blinks on it. Keys typed go into the keyboard queue; F1 (the keys,
// shown over the picture), F11 and Alt+Enter (full screen), F12 (screenshot),
// Shift+F12 (start and stop a recording), Pause or Ctrl+P (halt and
// resume), Ctrl with + and - (faster, slower), Alt+M (the next monitor),
// Alt+C (the picture tube's look on or off) and closing the window are
// handled here and never reach the program; the title shows the speed and
// the pause, and for a few seconds the look chosen. The mouse pointer hides in full screen and once it has been
// still for two seconds. A screenshot goes into the current folder, or the desktop's
// pictures folder when the current one cannot be written (made when missing,
// but only inside a home that exists); one that cannot be written is said
// on standard error and in the window's title, and the program goes on. A
// recording goes where a screenshot would, as a GIF; the title says
// "recording" while it goes. When the window closes, the
// program's files are finished as at any end. When the display is lost, they are
// finished through the Host's last words before the process ends.

#include "platform/clock.hpp"
#include "platform/frontend.hpp"
#include "platform/window/renderer.hpp"
#include "platform/window/session.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ormit::platform {

struct WindowSettings {
    DisplayShape shape = DisplayShape::FourThree;
    // The window's inside at start; no value: a size that suits the desktop.
    std::optional<WindowSize> size;
    // The look of a picture tube (CrtLook) in place of the sharp picture.
    bool crt = false;
    ScaleMode scale_mode = ScaleMode::Sharp;
    // Screenshots at N times 320 x 200 (see BackendSettings).
    std::optional<int> screenshot_scale;
    // The top left corner of the window's frame at start; no value: centred.
    std::optional<SDL_Point> place;
    // Where the window keeps its place and size between runs (written when
    // it is given back, outside full screen) and the mark of the first
    // start, which shows "F1: keys" in the title; empty: nothing is kept.
    std::string state_folder;
};

class WindowFrontend final : public Frontend {
public:
    // Opens the window; throws PlatformError when it cannot. The blinking,
    // the pace of drawing and of looking at events and the notices keep to
    // clock, the process's steady clock without one.
    explicit WindowFrontend(const WindowSettings& settings, const Clock* clock = nullptr);

    StartupDisplay startup_display() const override;
    void present(const Frame& frame) override;
    Input pump(KeyQueue& keys, Wait wait, const Frame& shown) override;
    void give_back(const Frame& shown) override;
    int exit_status(int program_status) const override;
    // In the title, after the run's state, until the window closes.
    void show_failure(const std::string& failure) override;

    // Draws shown now and reads the window's inside back.
    WindowPixels capture(const Frame& shown);
    std::uint32_t window_id() const { return SDL_GetWindowID(m_session.window()); }

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    TimePoint clock_now() const;
    // Takes in what changed since the frame noted last.
    void note(const Frame& frame);
    bool cursor_on(TimePoint now) const;
    int ms_to_wait(TimePoint now) const;
    bool render_due(TimePoint now) const;
    void render(const Frame& shown, TimePoint now, WindowPixels* out = nullptr);
    void render_if_due(const Frame& shown);
    // The dots to draw: the frame's, with the cursor when it is on, and the
    // keys over them while F1 shows them.
    const Picture& picture_to_draw(const Frame& shown, bool with_cursor);
    // The frame's dots, with the cursor when it is on, in the monitor's
    // colours when another monitor was chosen.
    const Picture& dots_to_draw(const Frame& shown, bool with_cursor);
    // Alt+M: the monitor after the one shown now.
    void switch_monitor(const Frame& shown);
    // Alt+C: the picture tube's look on or off.
    void switch_crt();
    Input input();

    void take_events(KeyQueue& keys, const Frame& shown);
    void handle(const SDL_Event& event, KeyQueue& keys, const Frame& shown);
    void handle_key(const SDL_KeyboardEvent& event, KeyQueue& keys, const Frame& shown);
    void write_screenshot(const Frame& shown);
    // Starts a recording, or stops the one going.
    void toggle_recording();
    // The screenshot of the picture drawn.
    Picture screenshot_of(const Picture& drawn) const;
    // Shows notice in the title for a few seconds.
    void show_notice(const std::string& notice);
    void end_notice_when_due();
    // The title for the run's state and the notice, when either changed.
    void update_title();
    // The mouse pointer shows only while it moves, and never in full screen.
    void update_pointer();

    SteadyClock m_steady_clock;
    const Clock& m_clock;
    WindowSettings m_settings;
    WindowSession m_session;
    WindowRenderer m_renderer;
    Picture m_blank; // before the first frame
    Picture m_with_cursor;
    Picture m_with_help;
    // The monitor chosen with Alt+M; none: the frame's own colours.
    std::optional<MonitorLook> m_monitor;
    Picture m_in_monitor;
    bool m_help_shown = false;
    CursorMark m_cursor;
    TimePoint m_cursor_since {};
    std::uint64_t m_frame_number = 0;
    // The cursor as it blinked in the picture drawn last.
    bool m_cursor_drawn_on = false;
    bool m_picture_changed = false;
    // The window lost what it showed: a resize, full screen, uncovering.
    bool m_whole_wanted = false;
    TimePoint m_last_render {};
    TimePoint m_last_events {};
    std::optional<TimePoint> m_notice_until;
    std::string m_notice;
    std::string m_failure;
    std::string m_title;
    // The recording going, empty when none is.
    std::string m_recording;
    TimePoint m_pointer_moved {};
    bool m_pointer_shown = true;
    // A control key was pressed with Ctrl: the text input of its character
    // that may follow is not typed.
    bool m_drop_text = false;
};

} // namespace ormit::platform
