// Present: the frame, drawn by the renderer, after the move to or from the
// alternate screen -> one write. Pump: bytes and signals from the session ->
// keys into the queue, the program's end, a redraw of the frame shown.

#include "platform/terminal/terminal.hpp"

#include "platform/backend.hpp"
#include "platform/error.hpp"
#include "platform/terminal/escapes.hpp"
#include "platform/terminal/half_block_renderer.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace ormit::platform {

using namespace terminal;

namespace {

// A lone Esc is the Esc key when nothing follows it within this time.
constexpr std::chrono::milliseconds escape_wait { 100 };
// While the program runs, the keyboard is looked at this often at most.
constexpr std::chrono::milliseconds look_interval { 5 };

constexpr int status_interrupted = 128 + SIGINT;
constexpr int status_quit = 128 + SIGQUIT;
constexpr int status_hung_up = 128 + SIGHUP;

bool terminal_here() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

} // namespace

TerminalFrontend::TerminalFrontend()
    : m_renderer(std::make_unique<HalfBlockRenderer>(colour_depth_from(std::getenv("COLORTERM"))))
    , m_startup_mode(m_session.size().columns >= 80 ? AdapterMode::Text80 : AdapterMode::Text40)
{
}

StartupDisplay TerminalFrontend::startup_display() const
{
    return StartupDisplay { m_startup_mode, TextCursor { 1, 1 } };
}

void TerminalFrontend::take()
{
    m_session.take();
    m_redraw = true;
    check_output();
}

void TerminalFrontend::present(const Frame& frame)
{
    if (m_given_back || m_session.output_failed())
        return;
    if (!m_session.taken())
        take();
    const bool anew = m_redraw || frame.graphics != m_session.on_alternate_screen();
    m_out.clear();
    // Back on the main screen, the full frame clears it.
    if (anew)
        m_session.use_alternate_screen(frame.graphics, m_out);
    m_renderer->draw(frame, m_session.size(), anew, m_out);
    m_session.write(m_out);
    m_redraw = false;
    check_output();
}

void TerminalFrontend::end_with(int status)
{
    if (m_end_status == 0)
        m_end_status = status;
}

void TerminalFrontend::check_output()
{
    if (m_session.output_failed())
        end_with(status_hung_up);
}

void TerminalFrontend::handle_signal(int number)
{
    switch (number) {
    case SIGWINCH:
        m_session.read_size();
        m_redraw = true;
        break;
    case SIGCONT:
        // Back from a stop that was not ours (SIGSTOP): the shell may have
        // changed the modes meanwhile.
        if (m_session.taken())
            take();
        break;
    case SIGTSTP:
        m_session.suspend();
        m_redraw = true;
        break;
    default: end_with(128 + number); break;
    }
}

void TerminalFrontend::handle_keys(KeyQueue& keys)
{
    for (const Key key : m_decoded) {
        if (ending())
            break;
        if (key == char_key(ctrl_c)) {
            end_with(status_interrupted);
        } else if (key == char_key(ctrl_backslash)) {
            end_with(status_quit);
        } else if (key == char_key(ctrl_z)) {
            m_session.suspend();
            m_redraw = true;
        } else if (key == char_key(ctrl_d)) {
            // The Host knows the line: Ctrl+D ends the input on an empty one.
            keys.type_end_of_input();
        } else {
            keys.type(key);
        }
    }
    m_decoded.clear();
}

void TerminalFrontend::service(int timeout_ms, KeyQueue& keys)
{
    const Arrivals arrivals = m_session.wait(timeout_ms);
    const auto now = std::chrono::steady_clock::now();
    for (const int number : arrivals.signals)
        handle_signal(number);
    check_output();
    if (!arrivals.bytes.empty()) {
        const bool was_pending = m_decoder.pending();
        m_decoder.feed(arrivals.bytes, m_decoded);
        if (m_decoder.pending() && !was_pending)
            m_pending_since = now;
    }
    // No keyboard any more: the terminal has hung up.
    if (arrivals.hung_up)
        end_with(status_hung_up);
    if (m_decoder.pending() && now - m_pending_since >= escape_wait)
        m_decoder.expire(m_decoded);
    handle_keys(keys);
}

int TerminalFrontend::escape_timeout_ms() const
{
    if (!m_decoder.pending())
        return -1;
    const auto waited = std::chrono::steady_clock::now() - m_pending_since;
    return static_cast<int>(
        std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(escape_wait - waited).count() + 1));
}

Input TerminalFrontend::pump(KeyQueue& keys, Wait wait, const Frame& shown)
{
    if (m_given_back)
        return Input::Closed;
    if (!m_session.taken())
        take();
    if (wait == Wait::ForInput) {
        service(escape_timeout_ms(), keys);
    } else if (const auto now = std::chrono::steady_clock::now(); now - m_last_look >= look_interval) {
        m_last_look = now;
        service(0, keys);
    }
    // A resize or a return from a stop: the frame shown is drawn again.
    if (m_redraw && !ending())
        present(shown);
    return ending() ? Input::Stop : Input::Open;
}

void TerminalFrontend::give_back(const Frame& shown)
{
    if (m_given_back)
        return;
    if (m_session.taken()) {
        // The start-up text screen as end_program left it, the cursor after
        // its text; the shell goes on below it.
        present(shown);
        m_session.release(true);
        m_session.write(escapes.next_line);
        check_output();
    } else {
        m_session.release(true);
    }
    m_given_back = true;
}

int TerminalFrontend::exit_status(int program_status) const
{
    return m_end_status != 0 ? m_end_status : program_status;
}

const Backend& terminal_backend()
{
    static const Backend backend { "terminal", terminal_here, Pacing::Timed,
        [](const BackendSettings&) -> std::unique_ptr<Frontend> {
            if (!terminal_here())
                throw PlatformError("--display=terminal needs standard input and output to be a terminal");
            return std::make_unique<TerminalFrontend>();
        } };
    return backend;
}

} // namespace ormit::platform
