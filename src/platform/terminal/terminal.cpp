// Present: the frame, drawn by the renderer on the alternate screen, which
// the whole run takes -> one write. Pump: bytes and signals from the session ->
// keys into the queue, the program's end, a redraw of the frame shown.

#include "platform/terminal/terminal.hpp"

#include "platform/backend.hpp"
#include "platform/error.hpp"
#include "platform/signals.hpp"
#include "platform/terminal/escapes.hpp"
#include "platform/utf8.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <utility>

namespace ormit::platform {

using namespace terminal;

namespace {

// A lone Esc is the Esc key when nothing follows it within this time.
constexpr std::chrono::milliseconds escape_wait { 100 };
// While the program runs, the keyboard is looked at this often at most.
constexpr std::chrono::milliseconds look_interval { 5 };
// The longest brief wait for a key (the terminal blinks the cursor itself).
constexpr int brief_wait_ms = 250;

constexpr std::string_view program_name = "ormit-demo";
// What state_title puts between the name and what follows.
constexpr std::string_view dash = " \u2014 ";

constexpr int status_interrupted = status_after_signal(SIGINT);
constexpr int status_quit = status_after_signal(SIGQUIT);
constexpr int status_hung_up = status_after_signal(SIGHUP);

bool terminal_here() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

// The characters of UTF-8 text: the bytes that begin one.
std::size_t characters_in(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A terminal that says it places no cursor and shows no colours, or that
// says nothing of what it is.
bool dumb_terminal(const char* term)
{
    const std::string_view name = term != nullptr ? term : "";
    return name.empty() || name == "dumb" || name == "unknown";
}

#ifdef ORMIT_HAS_SIXEL
constexpr bool sixel_built = true;
#else
constexpr bool sixel_built = false;
#endif

ColourDepth depth_of(TerminalColours colours)
{
    switch (colours) {
    case TerminalColours::Standard16: return ColourDepth::Colours16;
    case TerminalColours::Palette256: return ColourDepth::Palette256;
    case TerminalColours::TrueColour: return ColourDepth::TrueColour;
    case TerminalColours::Auto: break;
    }
    return colour_depth_from(std::getenv("COLORTERM"), std::getenv("TERM"));
}

// NO_COLOR, when set and not empty, asks for text without colours.
bool text_colours()
{
    const char* no_colour = std::getenv("NO_COLOR");
    return no_colour == nullptr || *no_colour == '\0';
}

} // namespace

TerminalFrontend::TerminalFrontend(const BackendSettings& settings)
    : m_settings(settings)
    , m_startup_mode(m_session.size().columns >= 80 ? AdapterMode::Text80 : AdapterMode::Text40)
{
}

StartupDisplay TerminalFrontend::startup_display() const
{
    return StartupDisplay { m_startup_mode, TextCursor { 1, 1 } };
}

void TerminalFrontend::take()
{
    // Given back before (a stop): the title before the run came back then.
    m_title_pushed = false;
    m_title.clear();
    if (m_renderer)
        set_restore();
    m_session.take();
    if (!m_renderer)
        detect();
    m_redraw = true;
    check_output();
    // A speed asked for on the command line shows from the start.
    show_state();
}

void TerminalFrontend::detect()
{
    const TerminalGraphics setting = m_settings.terminal_graphics;
    const bool multiplexer = inside_multiplexer(std::getenv("TMUX"), std::getenv("TERM"));
    // Asked: what to choose between, and for pixels the size in pixels
    // where it is not known (kitty needs nothing more).
    const bool known_kitty = setting == TerminalGraphics::Kitty && m_session.pixel_size().width > 0;
    if (setting != TerminalGraphics::Blocks && !known_kitty && !(setting == TerminalGraphics::Auto && multiplexer)) {
        m_session.write(detection_queries(setting == TerminalGraphics::Auto, m_session.pixel_size().width <= 0));
        m_asked = true;
        await_answers([this] { return m_answers.attributes; });
        ask_sixel_graphics();
        if (m_answers.graphics_asked)
            await_answers([this] { return m_answers.graphics_answered; });
    }
    choose_renderer();
}

void TerminalFrontend::await_answers(const std::function<bool()>& answered)
{
    // The keys typed meanwhile wait for the next look at the keyboard. A
    // terminal busy with something else (kitty compiling its shaders at its
    // start) answers later: the renderer is chosen again then.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(detection_wait_ms);
    while (!answered() && !m_session.output_failed() && !ending()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        const Arrivals arrivals = m_session.wait(static_cast<int>(left.count()) + 1);
        m_early_signals.insert(m_early_signals.end(), arrivals.signals.begin(), arrivals.signals.end());
        if (!arrivals.bytes.empty()) {
            m_decoder.feed(arrivals.bytes, m_decoded);
            // What is held waits anew from the last byte that came: a long
            // reply may come in many reads.
            if (m_decoder.pending())
                m_pending_since = std::chrono::steady_clock::now();
        }
        take_answers();
        if (arrivals.hung_up)
            end_with(status_hung_up);
    }
}

void TerminalFrontend::ask_sixel_graphics()
{
    // Only a terminal that says it draws sixel (or is said to) is asked
    // about its sixel images: others may take the query for something else.
    const TerminalGraphics setting = m_settings.terminal_graphics;
    const bool sixel_said = setting == TerminalGraphics::Sixel
        || (setting == TerminalGraphics::Auto && sixel_built && m_answers.sixel && !m_answers.kitty);
    if (!m_answers.attributes || m_answers.graphics_asked || !sixel_said)
        return;
    m_session.write(sixel_queries());
    m_answers.graphics_asked = true;
}

bool TerminalFrontend::take_answers()
{
    const bool last = m_answers.take_replies(m_decoder.take_replies());
    return m_asked && last;
}

void TerminalFrontend::choose_renderer()
{
    const TerminalSize size = m_session.size();
    // The size in pixels answered belongs to the grid of that moment; as a
    // cell's size it holds for the grids that follow.
    if (m_answered_cell.width <= 0)
        m_answered_cell = answered_cell(m_answers, size);
    const TerminalGraphics setting = m_settings.terminal_graphics;
    const bool multiplexer = inside_multiplexer(std::getenv("TMUX"), std::getenv("TERM"));
    const PixelSize known = known_pixel_size();
    const Graphics graphics = choose_graphics(setting, m_answers, multiplexer, sixel_built, known);
    // What the terminal shows was drawn with less known of it.
    m_redraw = true;
    if (!m_renderer || graphics != m_graphics) {
        m_graphics = graphics;
        m_renderer
            = make_renderer(m_graphics, depth_of(m_settings.terminal_colours), text_colours(), m_answers, known, size);
        set_restore();
    }
    m_renderer->set_largest_image(largest_image(m_answers, known, size));
}

void TerminalFrontend::set_restore()
{
    std::string bytes(m_renderer ? m_renderer->give_back_bytes() : std::string_view());
    if (m_title_pushed)
        bytes += escapes.pop_title;
    m_session.set_extra_restore(bytes);
}

void TerminalFrontend::show_failure(const std::string& failure)
{
    // A control in the text would end the title early and be acted on.
    m_failure = shown_text(failure);
    show_title();
}

void TerminalFrontend::show_title()
{
    if (m_given_back || !m_session.taken() || m_session.output_failed())
        return;
    std::string title
        = controls() != nullptr ? state_title(program_name, controls()->state()) : std::string(program_name);
    if (!m_failure.empty())
        title += " \u2014 " + m_failure;
    // The terminal's own title stays until there is something to say.
    if (title == m_title || (!m_title_pushed && title == program_name))
        return;
    std::string out;
    if (!m_title_pushed) {
        out += escapes.push_title;
        m_title_pushed = true;
        set_restore();
    }
    out += escapes.title_start;
    out += title;
    out += escapes.title_end;
    m_title = title;
    m_session.write(out);
    check_output();
}

void TerminalFrontend::show_state()
{
    show_title();
    // The notice says the speed and the pause as the title does, without the
    // name; a notice changed or gone is drawn over by the frame drawn anew.
    std::string notice;
    if (controls() != nullptr) {
        const std::string title = state_title(program_name, controls()->state());
        if (title.size() > program_name.size() + dash.size())
            notice = title.substr(program_name.size() + dash.size());
    }
    if (notice != m_notice) {
        m_notice = notice;
        m_redraw = true;
    }
}

void TerminalFrontend::draw_notice(const Frame& frame, std::string& out) const
{
    const TerminalSize size = m_session.size();
    const auto length = static_cast<int>(characters_in(m_notice));
    // On the picture's border, the bottom row; on the text screen below its
    // rows, where the terminal has one.
    if (m_notice.empty() || length > size.columns || too_small(size.columns, size.rows)
        || (!frame.graphics && size.rows <= text_rows))
        return;
    // The cursor and the pen are saved and restored around it: the renderer
    // goes on from where it left them.
    out += escapes.begin_update;
    out += escapes.save_cursor;
    out += escapes.csi;
    append_number(out, size.rows);
    out += escapes.separator;
    append_number(out, (size.columns - length) / 2 + 1);
    out += escapes.move_to_final;
    out += escapes.reset_colours;
    out += m_notice;
    out += escapes.restore_cursor;
    out += escapes.end_update;
}

PixelSize TerminalFrontend::known_pixel_size() const
{
    return terminal::known_pixel_size(m_session.pixel_size(), m_answered_cell, m_session.size());
}

PixelSize TerminalFrontend::pixel_size() const { return shown_pixel_size(known_pixel_size(), m_session.size()); }

void TerminalFrontend::present(const Frame& frame)
{
    if (m_given_back || m_session.output_failed())
        return;
    if (!m_session.taken())
        take();
    const bool anew = m_redraw;
    m_out.clear();
    m_renderer->set_pixel_size(pixel_size());
    m_renderer->draw(frame, m_session.size(), anew, m_out);
    // Over what the frame wrote, which may have reached the notice's row.
    if (anew || !m_out.empty())
        draw_notice(frame, m_out);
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
    default: end_with(status_after_signal(number)); break;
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
        } else if (controls() != nullptr
            && (key == char_key(ctrl_p) || key == char_key(ctrl_f) || key == char_key(ctrl_s))) {
            // Control keys the prompt has no use for: pause, faster, slower.
            if (key == char_key(ctrl_p))
                controls()->toggle_pause();
            else
                controls()->step_speed(key == char_key(ctrl_f) ? 1 : -1);
            show_state();
        } else {
            keys.type(key);
        }
    }
    m_decoded.clear();
}

void TerminalFrontend::service(int timeout_ms, KeyQueue& keys)
{
    const Arrivals arrivals = m_session.wait(m_early_signals.empty() && m_decoded.empty() ? timeout_ms : 0);
    const auto now = std::chrono::steady_clock::now();
    for (const int number : std::exchange(m_early_signals, {}))
        handle_signal(number);
    for (const int number : arrivals.signals)
        handle_signal(number);
    check_output();
    if (!arrivals.bytes.empty()) {
        m_decoder.feed(arrivals.bytes, m_decoded);
        if (m_decoder.pending())
            m_pending_since = now;
        // The last answer came after the wait for it: what it says counts.
        if (take_answers()) {
            ask_sixel_graphics();
            choose_renderer();
        }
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
    } else if (wait == Wait::Briefly) {
        const int escape_ms = escape_timeout_ms();
        service(escape_ms < 0 ? brief_wait_ms : std::min(escape_ms, brief_wait_ms), keys);
    } else if (const auto now = std::chrono::steady_clock::now(); now - m_last_look >= look_interval) {
        m_last_look = now;
        service(0, keys);
    }
    // A resize or a return from a stop: the frame shown is drawn again.
    if (m_redraw && !ending())
        present(shown);
    return ending() ? Input::Stop : Input::Open;
}

void TerminalFrontend::give_back(const Frame& /*shown*/)
{
    if (m_given_back)
        return;
    // The screen from before the run comes back with the main screen, the
    // cursor where it was; the shell and the program's last lines go on
    // from there.
    m_session.release(true);
    check_output();
    m_given_back = true;
}

int TerminalFrontend::exit_status(int program_status) const
{
    return m_end_status != 0 ? m_end_status : program_status;
}

const Backend& terminal_backend()
{
    static const Backend backend { "terminal", terminal_here, Pacing::Timed,
        [](const BackendSettings& settings) -> std::unique_ptr<Frontend> {
            if (!terminal_here())
                throw PlatformError("--display=terminal needs standard input and output to be a terminal");
            if (const char* term = std::getenv("TERM"); dumb_terminal(term))
                throw PlatformError("this terminal ("
                    + (term != nullptr && *term != '\0' ? "TERM=" + shown_text(term) : std::string("TERM not set"))
                    + ") cannot place the cursor: run ormit-demo in a terminal emulator, or with "
                      "--display=headless to write pictures");
            if (settings.terminal_graphics == TerminalGraphics::Sixel && !sixel_built)
                throw PlatformError("this build draws no sixel images (it was built without libsixel)");
            return std::make_unique<TerminalFrontend>(settings);
        } };
    return backend;
}

} // namespace ormit::platform
