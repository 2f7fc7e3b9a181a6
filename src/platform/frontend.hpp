#pragma once
// The two kinds of platform part that the Host drives. A Frontend (one back
// end: headless, terminal, window) shows frames, takes in what the visitor
// does and gives the display back. Watchers (shots, recordings) see every
// moment worth keeping. Both read the Frame and nothing else of the Screen.

#include "platform/frame.hpp"
#include "platform/key_queue.hpp"
#include "screen/machine.hpp"

#include <cstdint>
#include <string>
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

// Whether to wait for the visitor or only look.
enum class Wait : std::uint8_t { No, ForInput };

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
    // something of its own to do (a blink); the Host calls it again.
    virtual Input pump(KeyQueue& keys, Wait wait, const Frame& shown) = 0;
    // The start-up display is back (shown holds it); restore the terminal
    // or close the window.
    virtual void give_back(const Frame& shown) = 0;
    // The process's exit status, given the program's (130 after an interrupt).
    virtual int exit_status(int program_status) const { return program_status; }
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
};

} // namespace ormit::platform
