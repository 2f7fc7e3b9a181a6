#pragma once
// The two kinds of platform part that the Host drives. A Frontend (one back
// end: headless, terminal, window) shows frames, takes in what the visitor
// does and gives the display back. Watchers (shots, recordings) see every
// moment worth keeping. Both read the Frame and nothing else of the Screen.

#include "platform/files.hpp"
#include "platform/frame.hpp"
#include "platform/key_queue.hpp"
#include "screen/machine.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ormit::platform {

// Emulated microseconds since the program started.
using EmulatedUs = std::uint64_t;

// What the visitor's side of a back end says after taking in its events.
enum class Input : std::uint8_t {
    Open, // keys may still come
    Closed, // no key will ever come but the ones queued
    Stop, // the program is to end: the window closed, an interrupt came
};

// Whether to wait for the visitor or only look: No looks, ForInput waits
// until something comes in or the back end has something of its own to do,
// Briefly as ForInput but no longer than a quarter of a second or so.
enum class Wait : std::uint8_t { No, ForInput, Briefly };

enum class Pacing : std::uint8_t {
    Timed, // the emulated clock runs speed_factor times as fast as the real one
    Unlimited, // no waiting at all
};

// The speeds the speed keys step through, slowest first; one step past the
// last is no waiting at all.
constexpr std::array<double, 5> speed_steps { 0.5, 1.0, 2.0, 4.0, 8.0 };

// What the keys that never reach the keyboard queue do to the run while it
// goes, one call a key; the Host hands it to its back end.
class Controls {
public:
    struct State {
        Pacing pacing = Pacing::Timed;
        double speed_factor = 1.0;
        bool paused = false;
        friend bool operator==(const State&, const State&) = default;
    };
    virtual ~Controls() = default;
    // Halts the emulated clock, or lets it go on from where it stood.
    virtual void toggle_pause() = 0;
    // Steps faster (steps > 0) or slower (steps < 0) through speed_steps
    // and no waiting; the pace goes on from the moment of the change.
    virtual void step_speed(int steps) = 0;
    // While paused: runs on until the picture changes next, then pauses
    // again; at a prompt, where nothing changes, it stays paused.
    virtual void step_frame() {}
    virtual State state() const = 0;

    // Whether a recording can be started while the run goes.
    virtual bool can_record() const { return false; }
    // Starts a recording into path from the frame shown now, kept whole
    // after every frame under a temporary name; throws PlatformError when it
    // cannot be made.
    virtual void start_recording(const std::string& /*path*/) {}
    // Ends the recording started last: it is finished and renamed into
    // place. True when it was written; a failure is told as the watchers'
    // failures are.
    virtual bool stop_recording() { return false; }
    virtual bool recording() const { return false; }
};

// The speed as people write it: "1×", "2×", "½×", "0.25×", or "max".
std::string speed_label(const Controls::State& state);
// A window's title for the state: the name, the speed unless it is 1×, and
// "paused" while it is, each after a dash: "ormit-demo — 2× — paused".
std::string state_title(std::string_view name, const Controls::State& state);

class Frontend {
public:
    virtual ~Frontend() = default;
    virtual StartupDisplay startup_display() const = 0;
    // The text modes and the four-colour modes.
    virtual bool can_show(AdapterMode mode) const;
    // False for a back end that shows nothing: the Host then makes frames
    // only for the watchers.
    virtual bool shows_frames() const { return true; }
    virtual void present(const Frame& frame) = 0;
    // Takes in what the visitor did: typed keys go into keys, everything
    // else (a resize, full screen) the back end handles itself; shown is the
    // frame presented last, to draw again where that is needed. With
    // Wait::ForInput it returns once something came in, or when it has
    // something of its own to do (a blink); the Host calls it again. With
    // Wait::Briefly it returns by the next blink or after about a quarter of
    // a second at the latest.
    virtual Input pump(KeyQueue& keys, Wait wait, const Frame& shown) = 0;
    // The start-up display is back (shown holds it); restore the terminal
    // or close the window.
    virtual void give_back(const Frame& shown) = 0;
    // The process's exit status, given the program's (130 after an interrupt).
    virtual int exit_status(int program_status) const { return program_status; }
    // Shows a failure that the run goes on without (a recording that could
    // not be written) where the display shows notices, the window's title or
    // the terminal's, until the display is given back. A back end that shows
    // nothing has no such place.
    virtual void show_failure(const std::string& /*failure*/) {}

    // What the Host has the back end run when the display is lost where
    // nothing can unwind to the program's end (inside a library that ends
    // the process): the last frame goes to the watchers, which finish.
    void set_last_words(std::function<void()> words) { m_last_words = std::move(words); }
    // The run's controls (none: the keys for them do nothing).
    void set_controls(Controls* controls) { m_controls = controls; }

protected:
    Controls* controls() const { return m_controls; }
    void say_last_words() const
    {
        if (m_last_words)
            m_last_words();
    }

private:
    std::function<void()> m_last_words;
    Controls* m_controls = nullptr;
};

class Watcher {
public:
    virtual ~Watcher() = default;
    // The frame was presented at this emulated time.
    virtual void presented(const Frame&, EmulatedUs) {}
    // The program waits for a key on the frame just presented.
    virtual void key_awaited(const Frame&, EmulatedUs) {}
    // Counted empty loop number pause (from 1) begins.
    virtual void pause_begins(const Frame&, long /*pause*/, EmulatedUs) {}
    // end_program was called; the start-up mode is not yet set again.
    virtual void program_ends(const Frame&, EmulatedUs) {}
    // False for a watcher that only looks at pauses and the end: the Host
    // then makes no frame for the presents in between on its account.
    virtual bool sees_every_present() const { return true; }
    // Whether it looks at the frame of pause number pause.
    virtual bool sees_pause(long /*pause*/) const { return true; }
    // Called last; a watcher writes what it has not written yet.
    virtual void finish() {}
    // What went wrong, one message each (a file that could not be written).
    virtual std::vector<std::string> failures() const { return {}; }
    // The files written whole so far, in the order they were written.
    virtual std::vector<WrittenFile> files_written() const { return {}; }
};

} // namespace ormit::platform
