#pragma once
// The web back end: the program runs as WebAssembly in a page, and everything
// it shows, hears and waits for goes through the page's script.
//
//   Frame -> PageFrontend::present -> RGBA pixels -> page.show -> ImageData
//   keydown -> page queue -> page.takeKey -> KeyQueue
//   Host::keep_pace -> PageClock::sleep_until -> page.wait (the stack is
//   unwound and the browser runs until the promise resolves)
//   Pause, the speed keys and box -> page queue -> page.takeControl ->
//   the Host's Controls, as the window's and the terminal's keys -> the
//   Host's state back to page.controlsAre
//   a prompt, a pause, the end -> PageWatcher -> the text of the screen's
//   rows that changed -> the page's rows of text and its live region
//
// The core is one blocking loop; the page gets the thread back whenever the
// Host sleeps or waits for a key, so nothing of the core had to be turned
// inside out to run here.

#include "platform/changes.hpp"
#include "platform/clock.hpp"
#include "platform/frame.hpp"
#include "platform/frontend.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ormit::platform {

// The real time as the page keeps it: the page's clock, on which the Host
// keeps its pace, its pause and its speed, as on the steady clock natively.
// A page in the background gets its timers late, by seconds: the time goes
// on by at most a quarter of a second between two readings, so that the
// program does not rush to catch up once the page is seen again.
//
// The program runs ahead of the page's time, up to a quarter of a second: a
// sleep ends that much early, and the pictures presented after it are held
// until its time, which the next sleep waits for before it shows them. So
// the thread goes to the browser once for each picture that changed, at
// its time, and the browser draws it then.
class PageClock final : public Clock {
public:
    RealUs now_us() const override;
    void sleep_until(RealUs when) override;

    // The pixels to give the page at the end of the next sleep; the area in
    // them that changed.
    void show_when_due(const std::uint8_t* pixels, int width, Rect changed);
    // Gives the page the pixels waiting, if any.
    void show_now();
    // Gives the page the pixels waiting when their time has come.
    void flush();
    // The run's controls, which a pause or a new speed from the page reaches
    // at once, in the middle of a sleep.
    void hand_controls_to(Controls& controls) { m_controls = &controls; }
    // Gives the thread to the browser for ms (negative: until something
    // happens), or less when a key or a control comes.
    void wait(double ms);
    // Where the Host never sleeps: gives the thread to the browser, the
    // pixels waiting shown, when it last had it a display frame ago.
    void let_page_run();

private:
    // Waits until the time (none: -1); false when a pause or a new speed
    // came meanwhile, which the run has taken in (the wait lasting while
    // paused).
    bool wait_until(RealUs when);

    mutable RealUs m_program_us = 0;
    mutable double m_page_ms = -1.0; // the page's time when last read
    double m_yielded_ms = 0.0;
    const std::uint8_t* m_pixels = nullptr; // waiting to be shown
    int m_width = 0;
    Rect m_changed; // what changed in them, empty when nothing

    // The time at which the pixels waiting are due, or -1: at once.
    RealUs m_due_us = -1;
    Controls* m_controls = nullptr;
};

class PageFrontend final : public Frontend {
public:
    explicit PageFrontend(PageClock& clock);

    StartupDisplay startup_display() const override
    {
        return StartupDisplay { AdapterMode::Text80, TextCursor { 1, 1 } };
    }
    void present(const Frame& frame) override;
    Input pump(KeyQueue& keys, Wait wait, const Frame& shown) override;
    void give_back(const Frame& shown) override;
    // The program ends on this screen: it stays on the page as it was left,
    // without the cursor, rather than the start-up display given back.
    void show_as_left(const Frame& frame);

private:
    // Paints row y of picture; returns the columns whose pixels it changed.
    ColumnSpan paint_row(const Picture& picture, int y);
    // Draws the cursor's rows again when it blinked or moved.
    void paint_cursor(const Frame& shown);
    bool cursor_on(double now_ms) const;

    PageClock& m_clock;
    std::vector<std::uint8_t> m_pixels; // RGBA, row by row
    int m_width = 0;
    std::vector<std::uint32_t> m_colours; // RGBA of each index, little-endian
    CursorMark m_cursor;
    CursorMark m_cursor_drawn;
    double m_cursor_since_ms = 0.0;
    Picture m_with_cursor;
    bool m_left = false;
};

// Tells the page what the program is at: a counted empty loop begins (the
// page's tests compare those pictures), a key is awaited, the program ends
// (on the screen the frontend then keeps); each time after the text of the
// screen's rows that changed since the page last had them, row by row.
class PageWatcher final : public Watcher {
public:
    explicit PageWatcher(PageFrontend& frontend)
        : m_frontend(frontend)
    {
        m_row_changed.fill(true);
    }
    void presented(const Frame& frame, EmulatedUs) override { take_changes(frame); }
    void pause_begins(const Frame& frame, long pause, EmulatedUs) override;
    void key_awaited(const Frame& frame, EmulatedUs) override;
    void program_ends(const Frame& frame, EmulatedUs) override;

private:
    static constexpr int dots_per_text_row = 8;
    // Notes the text rows whose dots changed in the frame.
    void take_changes(const Frame& frame);
    // Hands the page the text of each row noted whose text is not the one
    // it has.
    void hand_rows(const Frame& frame);

    PageFrontend& m_frontend;
    std::uint64_t m_frame_number = 0; // of the last frame whose changes were noted
    bool m_graphics = false;
    ColourIndex m_text_colour = 0; // the ink a graphics cell's glyph is read in
    int m_text_columns = 0;
    std::array<bool, text_rows> m_row_changed {};
    std::array<std::string, text_rows> m_rows; // as the page has them
};

// The program ended with this exit status; the report line, if any, went to
// the standard error, which the page shows.
void tell_page_ended(int status);
// The program could not start or stopped on a failure of its own.
void tell_page_failed(std::string_view message);
// The speed the URL asked for, which the page shows: a factor, 0 for as fast
// as it goes.
void tell_page_speed(double factor);

} // namespace ormit::platform
