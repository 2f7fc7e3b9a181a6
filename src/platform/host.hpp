#pragma once
// The platform the core talks to, shared by every back end. It keeps the
// emulated clock: drawing work and the passes of counted empty loops cost
// emulated time, the display is shown as that time passes (at most 60 times
// an emulated second, and always when a pause begins or a key is awaited),
// and the host sleeps while the emulated clock is ahead of the real one.
// A back end (Frontend) only shows screens, reads keys and gives the display
// back; watchers (shots, recordings) see every moment worth keeping.

#include "platform/platform.hpp"
#include "screen/screen.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ormit::platform {

// Emulated microseconds since the program started.
using EmulatedUs = std::uint64_t;

// What the original machine spent: an interpreted program on a 4.77 MHz
// processor. A frame of the animation (300 passes, about 1,000 bytes and
// pixels written, a dozen statements) lasts about 1/8 s, and the still
// picture takes over a second to draw, band after band.
struct PaceCosts {
    double pass_us = 280.0; // one pass of a counted empty loop
    double work_unit_us = 40.0; // one pixel written one by one, or one byte written whole
    double statement_us = 150.0; // interpreting one statement
};

// speed_factor 0 means as fast as possible (no waiting); 1 the original pace.
struct PaceSettings {
    double speed_factor = 1.0;
    PaceCosts costs {};
};

class Frontend {
public:
    virtual ~Frontend() = default;
    virtual StartupDisplay startup_display() const = 0;
    virtual bool can_show(AdapterMode mode) const;
    // Shows the screen as it stands.
    virtual void present(const Screen& screen) = 0;
    // Handles what the user does while the program runs (window events,
    // resizes); called often. Returning false asks the program to end.
    virtual bool poll() { return true; }
    // Blocks for the next key; no value when the keyboard is closed.
    virtual std::optional<Key> wait_key(const Screen& screen) = 0;
    // The start-up display is back; restore the terminal or close the window.
    virtual void give_back(const Screen& screen) = 0;
    // The process's exit status, given the program's (130 after an interrupt).
    virtual int exit_status(int program_status) const { return program_status; }
};

class Watcher {
public:
    virtual ~Watcher() = default;
    // The screen was shown at this emulated time.
    virtual void presented(const Screen&, EmulatedUs) {}
    // The program waits for a key on the screen just presented.
    virtual void key_awaited(const Screen&, EmulatedUs) {}
    // Counted empty loop number n (from 1) begins.
    virtual void pause_begins(const Screen&, long, EmulatedUs) {}
    // end_program was called; the start-up mode is not yet set again.
    virtual void program_ends(const Screen&, EmulatedUs) {}
    // Called last; a watcher that could not write its file says so here.
    virtual void finish() {}
};

class Host final : public Platform {
public:
    Host(Frontend& frontend, PaceSettings pace);

    void watch(Watcher& watcher) { m_watchers.push_back(&watcher); }

    StartupDisplay startup_display() const override { return m_frontend.startup_display(); }
    const Font& font() const override { return cp866_font(); }
    bool can_show(AdapterMode mode) const override { return m_frontend.can_show(mode); }
    void show(Screen& screen) override;
    void statement_done(Screen& screen) override;
    void pause_begins(Screen& screen) override;
    void pause_pass(Screen& screen) override;
    std::optional<Key> next_key(Screen& screen) override;
    void program_ending(Screen& screen) override;
    void display_given_back(Screen& screen, std::string_view report) override;

    EmulatedUs emulated_us() const { return static_cast<EmulatedUs>(m_emulated_us); }
    long pauses_begun() const { return m_pauses; }

private:
    void charge(double us, Screen& screen);
    void present(const Screen& screen);
    void keep_pace();

    Frontend& m_frontend;
    PaceSettings m_pace;
    std::vector<Watcher*> m_watchers;
    double m_emulated_us = 0.0;
    double m_last_present_us = -1.0e9;
    long m_pauses = 0;
    std::chrono::steady_clock::time_point m_real_start;
};

} // namespace ormit::platform
