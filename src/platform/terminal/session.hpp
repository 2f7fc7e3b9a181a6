#pragma once
// The terminal as a device: raw mode, the signals, standard input and
// output. Taking the terminal puts it in raw mode (no echo, no line editing,
// no signals from keys, so Ctrl+C arrives as a byte; no output processing),
// moves to the alternate screen, turns autowrap off and shows the adapter's
// underline cursor; releasing it puts everything back, the main screen as it
// was before. Signal handlers (of the ending signals of
// platform/signals.hpp, and of the stops, continues and size changes) only
// write the signal's number into a pipe that wait watches beside the
// keyboard; the crash handlers alone
// write to the terminal themselves, with write and tcsetattr, and re-raise.
// What a key or a signal means is for the caller to decide.

#include "platform/frame.hpp"
#include "platform/signals.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace ormit::platform::terminal {

struct TerminalSize {
    int columns = 80;
    int rows = 24;
    friend constexpr bool operator==(TerminalSize, TerminalSize) = default;
};

// The text area in pixels; 0 where the terminal does not say.
struct PixelSize {
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(PixelSize, PixelSize) = default;
};

// The grid is never taken larger than this, whatever the terminal says: no
// real terminal has more, and a picture within it still shows.
constexpr int largest_grid = 1000;

// A size in pixels as taken, wherever it comes from: at most
// largest_picture_side on each side.
constexpr PixelSize capped(PixelSize pixels)
{
    return PixelSize { std::min(pixels.width, largest_picture_side), std::min(pixels.height, largest_picture_side) };
}

// The pixels of the cells taken (at most largest_grid of each) of a terminal
// that says it has width x height pixels over columns x rows cells; 0 where
// it says no pixels.
PixelSize pixels_taken(int width, int height, int columns, int rows);

// What came in while waiting.
struct Arrivals {
    // The numbers of the signals that came, in order.
    std::vector<int> signals;
    // The bytes read from the keyboard; valid until the next wait.
    std::span<const std::uint8_t> bytes;
    // The keyboard is gone: the terminal has hung up.
    bool hung_up = false;
};

class Session {
public:
    // Reads the terminal's size; the terminal is taken by take. in and out:
    // the terminal's keyboard and screen.
    explicit Session(int in = STDIN_FILENO, int out = STDOUT_FILENO);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    TerminalSize size() const { return m_size; }
    // From the terminal's size, when it says (with the size read last).
    PixelSize pixel_size() const { return m_pixels; }
    void read_size();

    bool taken() const { return m_taken; }
    // Takes the terminal, again after a stop; the first time the signal
    // handlers are installed too. The size is read again once they are: a
    // change before that sent a SIGWINCH that nobody handled.
    void take();
    // Undoes take, the alternate screen left; the final time the signal
    // handlers go too.
    void release(bool final);
    // Stops the process as the terminal would on Ctrl+Z, with the terminal
    // given back meanwhile, and takes it again once continued.
    void suspend();

    // Writes all the bytes, waiting where output does not take them at once.
    // Output does not block: a signal that ends the program stops the wait
    // (a terminal that reads nothing must not keep it), and from then on
    // only what the terminal takes at once is written.
    void write(std::string_view bytes);
    // A write failed: the terminal is gone, nothing more is written.
    bool output_failed() const { return m_output_failed; }

    // Sequences that the terminal needs besides the usual ones when it is
    // given back (at most 63 bytes; a crash writes them too).
    void set_extra_restore(std::string_view bytes);

    // Waits up to timeout_ms (-1: no limit, 0: only looks) for keys or
    // signals and reads what came.
    Arrivals wait(int timeout_ms);

private:
    // Waits until output takes more or a signal comes.
    void wait_for_output();

    int m_in;
    int m_out;
    TerminalSize m_size {};
    termios m_saved {};
    bool m_saved_valid = false;
    bool m_taken = false;
    bool m_alternate = false;
    bool m_handlers_installed = false;
    bool m_output_failed = false;
    // The bytes written leave a synchronized update begun and not ended.
    bool m_update_open = false;
    // A signal that ends the program came while output waited.
    bool m_output_abandoned = false;
    int m_out_flags = -1;
    PixelSize m_pixels {};
    std::string m_extra_restore;
    // Signals read while output waited, for the next wait.
    std::vector<int> m_signals;
    int m_wake_read = -1;
    int m_wake_write = -1;
    // The actions of the signals handled here, put back at the end.
    SignalActions m_actions;
    std::array<std::uint8_t, 4096> m_read {};
};

} // namespace ormit::platform::terminal
