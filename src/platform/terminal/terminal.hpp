#pragma once
// The terminal back end: the demonstration runs in the terminal it was
// started from. The text screen is the terminal's own screen and cursor;
// the graphics screen is drawn in half-block cells on the alternate screen.
// Keys are read in raw mode and queued until the program asks for them.
// The terminal is given back on every way out: the program's end, Ctrl+C,
// SIGINT, SIGTERM, SIGHUP, SIGQUIT (all through the program's own end), a
// crash signal (a minimal handler), Ctrl+Z and SIGTSTP (until SIGCONT).

#include "platform/host.hpp"
#include "platform/terminal/cells.hpp"
#include "platform/terminal/frame_writer.hpp"
#include "platform/terminal/key_decoder.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace ormit::platform {

// Standard input and standard output are both terminals.
bool terminal_available();

class TerminalFrontend final : public Frontend {
public:
    // The actions of the signals handled here, put back at the end.
    using OldActions = std::array<struct sigaction, 12>;

    // Reads the terminal's size; the terminal is taken when first used.
    // keys wait in the keyboard queue before anything typed.
    explicit TerminalFrontend(const std::vector<Key>& keys = {});
    ~TerminalFrontend() override;
    TerminalFrontend(const TerminalFrontend&) = delete;
    TerminalFrontend& operator=(const TerminalFrontend&) = delete;

    // 80 columns when the terminal has them, else 40; the cursor at the top
    // left, where clearing the terminal puts it.
    StartupDisplay startup_display() const override;
    void present(const Screen& screen) override;
    bool poll() override;
    std::optional<Key> wait_key(const Screen& screen) override;
    void give_back(const Screen& screen) override;
    // 128 + the signal's number after Ctrl+C (130), Ctrl+\ (131) or a signal
    // that ends the program; else the program's own status.
    int exit_status(int program_status) const override;

private:
    enum class Shown : std::uint8_t { Nothing, Text, Graphics };

    // What the terminal shows was made from this: the same screen again
    // needs no work, and only the rows that differ need some.
    struct Snapshot {
        Shown shown = Shown::Nothing;
        std::array<std::uint8_t, screen_bytes> pixels {};
        std::array<int, 4> colours {};
        std::array<TextCell, text_rows * max_text_columns> cells {};
        int text_columns = 0;
        TextCursor cursor {};
        bool cursor_visible = false;
    };

    void take();
    // Undoes take; the final time, the signal handlers go too.
    void release(bool final);
    void read_size();
    // Waits up to timeout_ms (-1: no limit) for keys or signals and handles
    // what came.
    void service(int timeout_ms);
    void handle_signal(int number);
    void handle_keys();
    void suspend();
    void end_with(int status);
    bool ending() const { return m_end_status != 0; }
    bool same_text_as_shown(const Screen& screen) const;
    bool same_colours_as_shown(const Screen& screen) const;
    // Marks the picture rows that differ from the ones shown; false when none does.
    bool find_changed_picture_rows(const Screen& screen);
    void remember(const Screen& screen, Shown shown);
    void write_out(const std::string& bytes);

    int m_in = STDIN_FILENO;
    int m_out = STDOUT_FILENO;
    termios m_saved {};
    bool m_saved_valid = false;
    bool m_taken = false;
    bool m_given_back = false;
    bool m_handlers_installed = false;
    int m_wake_read = -1;
    int m_wake_write = -1;
    OldActions m_old_actions {};

    int m_columns = 80;
    int m_rows = 24;
    AdapterMode m_startup_mode = AdapterMode::Text80;

    terminal::FrameWriter m_writer;
    terminal::CellGrid m_grid;
    terminal::CellGrid m_next;
    terminal::ColourPicture m_picture;
    terminal::PictureScaler m_scaler;
    std::array<std::uint8_t, screen_height> m_changed_picture_rows {};
    std::vector<std::uint8_t> m_changed_cell_rows;
    Shown m_shown = Shown::Nothing;
    bool m_redraw = true;
    bool m_output_failed = false;
    Snapshot m_snapshot;
    std::string m_out_buffer;

    terminal::KeyDecoder m_decoder;
    std::vector<Key> m_decoded;
    std::chrono::steady_clock::time_point m_pending_since {};
    std::chrono::steady_clock::time_point m_last_poll {};
    std::deque<Key> m_keys;
    // The length of the line being edited, as the keys taken so far make it.
    std::size_t m_line_length = 0;
    bool m_keyboard_closed = false;
    int m_end_status = 0;
};

} // namespace ormit::platform
