#pragma once
// The terminal back end: the demonstration runs in the terminal it was
// started from. The text screen is the terminal's own screen and cursor;
// the graphics screen is drawn on the alternate screen by a renderer: the
// kitty graphics protocol or sixel images where the terminal says it has
// them (asked at the start, or as --terminal-graphics says), else half-block
// characters.
// Keys are read in raw mode and typed into the Host's key queue. The
// terminal is given back on every way out: the program's end, Ctrl+C,
// SIGINT, SIGTERM, SIGHUP, SIGQUIT (all through the program's own end), a
// crash signal (a minimal handler), Ctrl+Z and SIGTSTP (until SIGCONT).

#include "platform/backend.hpp"
#include "platform/frontend.hpp"
#include "platform/terminal/detect.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/renderer.hpp"
#include "platform/terminal/session.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ormit::platform {

class TerminalFrontend final : public Frontend {
public:
    // Reads the terminal's size; the terminal is taken when first used, and
    // asked then what it can show.
    explicit TerminalFrontend(const BackendSettings& settings = {});

    // What draws the graphics screen; Blocks until the terminal is taken.
    terminal::Graphics graphics() const { return m_graphics; }

    // 80 columns when the terminal has them, else 40; the cursor at the top
    // left, where clearing the terminal puts it.
    StartupDisplay startup_display() const override;
    void present(const Frame& frame) override;
    Input pump(KeyQueue& keys, Wait wait, const Frame& shown) override;
    void give_back(const Frame& shown) override;
    // 128 + the signal's number after Ctrl+C (130), Ctrl+\ (131) or a signal
    // that ends the program, 129 when the terminal went away; else the
    // program's own status.
    int exit_status(int program_status) const override;
    // In the terminal's title, after the speed and the pause where they
    // show, until the terminal is given back (which brings the title before
    // it back where the terminal keeps them).
    void show_failure(const std::string& failure) override;

private:
    void take();
    // Asks the terminal what it shows, waits a little for the answers and
    // makes the renderer.
    void detect();
    // Waits a little for answered to hold, taking the answers that come.
    void await_answers(const std::function<bool()>& answered);
    // Asks a terminal whose device attributes said sixel (or that is said
    // to draw it) for its graphics attributes, once.
    void ask_sixel_graphics();
    // Takes the answers decoded so far, up to the last one; true when the
    // last one came with them.
    bool take_answers();
    // The renderer for the answers taken so far, made anew where they
    // choose another one than the one there is.
    void choose_renderer();
    // The text area in pixels as the terminal says it with its size, or
    // from the size of a cell it answered; 0 where it said neither.
    terminal::PixelSize known_pixel_size() const;
    // The same, or from an assumed size of a cell.
    terminal::PixelSize pixel_size() const;
    // Waits up to timeout_ms (-1: no limit) for keys or signals and handles
    // what came.
    void service(int timeout_ms, KeyQueue& keys);
    void handle_signal(int number);
    void handle_keys(KeyQueue& keys);
    // The time left of the wait for what follows an Esc; -1 when none is held.
    int escape_timeout_ms() const;
    void end_with(int status);
    // A write that failed ends the program as a hang-up.
    void check_output();
    // What the terminal gets back on the way out besides the fixed
    // sequences: the renderer's, and the title kept on the stack.
    void set_restore();
    // The title for the speed, the pause and the failure said, where it
    // changed.
    void show_title();
    // The title and the notice on the picture's border for the speed and
    // the pause.
    void show_state();
    // Appends the notice over the frame drawn.
    void draw_notice(const Frame& frame, std::string& out) const;
    bool ending() const { return m_end_status != 0; }

    BackendSettings m_settings;
    terminal::Session m_session;
    std::unique_ptr<terminal::Renderer> m_renderer;
    terminal::Graphics m_graphics = terminal::Graphics::Blocks;
    // The queries were written; their answers count until the last one
    // (the device attributes) came, however late.
    bool m_asked = false;
    terminal::TerminalAnswers m_answers;
    // A cell's pixels from the size in pixels answered; 0 where none was.
    terminal::PixelSize m_answered_cell {};
    // Signals that came while the answers were waited for.
    std::vector<int> m_early_signals;
    AdapterMode m_startup_mode = AdapterMode::Text80;
    bool m_given_back = false;
    // A notice changed the title: the one before it is on the stack.
    bool m_title_pushed = false;
    // The title written last, the failure it says, and the notice of the
    // speed and the pause on the picture's border ("2× — paused"; empty at
    // 1× and going).
    std::string m_title;
    std::string m_failure;
    std::string m_notice;
    // The terminal shows nothing drawn by the renderer.
    bool m_redraw = true;
    std::string m_out;

    terminal::KeyDecoder m_decoder;
    std::vector<Key> m_decoded;
    std::chrono::steady_clock::time_point m_pending_since {};
    std::chrono::steady_clock::time_point m_last_look {};
    int m_end_status = 0;
};

// The entry of the registry: the terminal is chosen where standard input
// and output are both terminals.
const Backend& terminal_backend();

} // namespace ormit::platform
