// Taking the terminal: raw mode (no echo, no line editing, no signals from
// keys, so Ctrl+C arrives as a byte; no output processing), autowrap off,
// the adapter's underline cursor. Signal handlers only write the signal's
// number into a pipe that the main loop watches beside the keyboard; the
// crash handlers alone write to the terminal themselves, with write and
// tcsetattr, and re-raise.
//
// Present: Screen -> the rows that differ from the last one shown -> cells
// -> a full frame (after a mode switch, a resize or SIGCONT) or an update of
// the changed cells -> one write.

#include "platform/terminal/terminal.hpp"

#include "platform/terminal/escapes.hpp"
#include "screen/console.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ormit::platform {

using namespace terminal;

namespace {

// A lone Esc is the Esc key when nothing follows it within this time.
constexpr std::chrono::milliseconds escape_wait { 100 };
// While the program runs, the keyboard is looked at this often at most.
constexpr std::chrono::milliseconds poll_interval { 5 };

constexpr int status_interrupted = 128 + SIGINT;
constexpr int status_quit = 128 + SIGQUIT;
constexpr int status_hung_up = 128 + SIGHUP;

// Signals that end the program or change what is shown, handled by the
// main loop; and the signals of a crash, handled at once.
constexpr std::array<int, 7> notified_signals { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGCONT, SIGTSTP };
constexpr std::array<int, 5> crash_signals { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
constexpr std::size_t handled_signals = notified_signals.size() + crash_signals.size();

// What the signal handlers need. Written by the main loop only while the
// handlers cannot run into a half-written value (single words, or before the
// handlers are installed).
struct HandlerState {
    int wake_write = -1;
    int in = -1;
    int out = -1;
    termios saved {};
    bool saved_valid = false;
    volatile std::sig_atomic_t taken = 0;
    volatile std::sig_atomic_t alternate = 0;
};
HandlerState g_handler_state;

void write_raw(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The sequences that give the terminal's looks back, in order.
constexpr std::array<std::string_view, 5> restore_sequences { escapes.end_update, escapes.reset_colours,
    escapes.autowrap_on, escapes.default_cursor, escapes.show_cursor };

extern "C" void notify_signal(int number)
{
    const int saved_errno = errno;
    const auto byte = static_cast<unsigned char>(number);
    if (g_handler_state.wake_write >= 0) {
        // A full pipe already holds a wake-up; losing this one is fine.
        [[maybe_unused]] const ssize_t written = ::write(g_handler_state.wake_write, &byte, 1);
    }
    errno = saved_errno;
}

extern "C" void crash_signal(int number)
{
    if (g_handler_state.taken != 0) {
        for (const std::string_view sequence : restore_sequences)
            write_raw(g_handler_state.out, sequence);
        if (g_handler_state.alternate != 0)
            write_raw(g_handler_state.out, escapes.leave_alternate_screen);
        write_raw(g_handler_state.out, escapes.next_line);
        if (g_handler_state.saved_valid)
            ::tcsetattr(g_handler_state.in, TCSANOW, &g_handler_state.saved);
    }
    std::signal(number, SIG_DFL);
    std::raise(number);
}

void set_handler(int number, void (*handler)(int), struct sigaction* old)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(number, &action, old);
}

} // namespace

static_assert(handled_signals == std::tuple_size_v<TerminalFrontend::OldActions>);

bool terminal_available() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

TerminalFrontend::TerminalFrontend(const std::vector<Key>& keys)
    : m_writer(colour_depth_from(std::getenv("COLORTERM")))
{
    m_keys.assign(keys.begin(), keys.end());
    read_size();
    m_startup_mode = m_columns >= 80 ? AdapterMode::Text80 : AdapterMode::Text40;
}

TerminalFrontend::~TerminalFrontend()
{
    if (m_taken || m_handlers_installed)
        release(true);
}

StartupDisplay TerminalFrontend::startup_display() const
{
    return StartupDisplay { m_startup_mode, TextCursor { 1, 1 } };
}

void TerminalFrontend::read_size()
{
    winsize size {};
    if (::ioctl(m_out, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        ::ioctl(m_in, TIOCGWINSZ, &size);
    if (size.ws_col > 0 && size.ws_row > 0) {
        m_columns = size.ws_col;
        m_rows = size.ws_row;
    }
}

void TerminalFrontend::take()
{
    if (!m_handlers_installed) {
        m_handlers_installed = true;
        int fds[2] = { -1, -1 };
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            m_wake_read = fds[0];
            m_wake_write = fds[1];
        }
        if (::tcgetattr(m_in, &m_saved) == 0)
            m_saved_valid = true;
        g_handler_state.wake_write = m_wake_write;
        g_handler_state.in = m_in;
        g_handler_state.out = m_out;
        g_handler_state.saved = m_saved;
        g_handler_state.saved_valid = m_saved_valid;
        std::size_t slot = 0;
        for (const int number : notified_signals)
            set_handler(number, notify_signal, &m_old_actions[slot++]);
        for (const int number : crash_signals)
            set_handler(number, crash_signal, &m_old_actions[slot++]);
    }
    if (m_saved_valid) {
        termios raw = m_saved;
        raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
        // Bytes go out as written: a line feed moves down and nothing more.
        raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        raw.c_cflag |= CS8;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        // Keys typed ahead stay in the queue: the prompt reads them.
        ::tcsetattr(m_in, TCSANOW, &raw);
    }
    std::string bytes;
    bytes += escapes.autowrap_off;
    bytes += escapes.underline_cursor;
    write_out(bytes);
    m_taken = true;
    g_handler_state.taken = 1;
    m_redraw = true;
}

void TerminalFrontend::release(bool final)
{
    if (m_taken) {
        std::string bytes;
        for (const std::string_view sequence : restore_sequences)
            bytes += sequence;
        if (m_shown == Shown::Graphics)
            bytes += escapes.leave_alternate_screen;
        write_out(bytes);
        g_handler_state.taken = 0;
        g_handler_state.alternate = 0;
        if (m_saved_valid)
            ::tcsetattr(m_in, TCSANOW, &m_saved);
        m_taken = false;
        m_shown = Shown::Nothing;
    }
    if (final && m_handlers_installed) {
        m_handlers_installed = false;
        std::size_t slot = 0;
        for (const int number : notified_signals)
            ::sigaction(number, &m_old_actions[slot++], nullptr);
        for (const int number : crash_signals)
            ::sigaction(number, &m_old_actions[slot++], nullptr);
        g_handler_state.wake_write = -1;
        if (m_wake_read >= 0) {
            ::close(m_wake_read);
            ::close(m_wake_write);
        }
        m_wake_read = -1;
        m_wake_write = -1;
    }
}

void TerminalFrontend::write_out(const std::string& bytes)
{
    std::string_view rest = bytes;
    while (!rest.empty() && !m_output_failed) {
        const ssize_t written = ::write(m_out, rest.data(), rest.size());
        if (written > 0) {
            rest.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Output set to not block by someone else: wait as a blocking
            // write would.
            pollfd ready { m_out, POLLOUT, 0 };
            ::poll(&ready, 1, -1);
        } else {
            // The terminal is gone; the program ends as on a hang-up.
            m_output_failed = true;
            end_with(status_hung_up);
        }
    }
}

bool TerminalFrontend::same_text_as_shown(const Screen& screen) const
{
    if (m_snapshot.shown != Shown::Text || screen.text_columns() != m_snapshot.text_columns
        || screen.text_cursor() != m_snapshot.cursor || screen.display_cursor_visible() != m_snapshot.cursor_visible)
        return false;
    for (int row = 1; row <= text_rows; ++row) {
        for (int column = 1; column <= max_text_columns; ++column) {
            if (screen.cell(row, column)
                != m_snapshot.cells[static_cast<std::size_t>((row - 1) * max_text_columns + column - 1)])
                return false;
        }
    }
    return true;
}

bool TerminalFrontend::same_colours_as_shown(const Screen& screen) const
{
    if (m_snapshot.shown != Shown::Graphics)
        return false;
    for (ColourIndex index = 0; index < 4; ++index) {
        if (screen.shown_colour(index) != m_snapshot.colours[index])
            return false;
    }
    return true;
}

bool TerminalFrontend::find_changed_picture_rows(const Screen& screen)
{
    bool any = false;
    for (int y = 0; y < screen_height; ++y) {
        const std::uint8_t* shown = m_snapshot.pixels.data() + static_cast<std::size_t>(y * bytes_per_row);
        const bool changed = std::memcmp(screen.row_bytes(y), shown, bytes_per_row) != 0;
        m_changed_picture_rows[static_cast<std::size_t>(y)] = changed ? 1 : 0;
        any = any || changed;
    }
    return any;
}

void TerminalFrontend::remember(const Screen& screen, Shown shown)
{
    m_snapshot.shown = shown;
    if (shown == Shown::Graphics) {
        for (ColourIndex index = 0; index < 4; ++index)
            m_snapshot.colours[index] = screen.shown_colour(index);
        std::copy(screen.bytes().begin(), screen.bytes().end(), m_snapshot.pixels.begin());
        return;
    }
    m_snapshot.text_columns = screen.text_columns();
    m_snapshot.cursor = screen.text_cursor();
    m_snapshot.cursor_visible = screen.display_cursor_visible();
    for (int row = 1; row <= text_rows; ++row) {
        for (int column = 1; column <= max_text_columns; ++column)
            m_snapshot.cells[static_cast<std::size_t>((row - 1) * max_text_columns + column - 1)]
                = screen.cell(row, column);
    }
}

void TerminalFrontend::present(const Screen& screen)
{
    if (m_given_back || m_output_failed)
        return;
    if (!m_taken)
        take();
    const Shown target = screen.is_graphics() ? Shown::Graphics : Shown::Text;
    const bool full = m_redraw || target != m_shown || m_grid.columns() != m_columns || m_grid.rows() != m_rows;
    // Only some rows of the picture changed: only the cell rows that show
    // them are made again and compared.
    const bool some_rows = !full && target == Shown::Graphics && same_colours_as_shown(screen);
    if (some_rows && !find_changed_picture_rows(screen))
        return;
    if (!full && target == Shown::Text && same_text_as_shown(screen))
        return;

    if (m_next.columns() != m_columns || m_next.rows() != m_rows)
        m_next = CellGrid(m_columns, m_rows);
    CursorState cursor {};
    m_changed_cell_rows.clear();
    if (target == Shown::Graphics) {
        const PictureLayout layout = picture_layout(m_columns, m_rows);
        if (!(m_scaler.layout() == layout))
            m_scaler = PictureScaler(screen_width, screen_height, layout);
        const auto background = static_cast<CellColour>(screen.shown_colour(0));
        if (some_rows) {
            m_changed_cell_rows.assign(static_cast<std::size_t>(m_rows), 0);
            for (int y = 0; y < screen_height; ++y) {
                if (m_changed_picture_rows[static_cast<std::size_t>(y)] != 0)
                    colour_picture_of(screen, m_picture, y, y + 1);
            }
            for (int row = 0; row < m_rows; ++row) {
                const auto [first, last] = m_scaler.picture_rows(row);
                const auto begin = m_changed_picture_rows.begin();
                if (std::find(begin + first, begin + last, std::uint8_t { 1 }) == begin + last)
                    continue;
                m_changed_cell_rows[static_cast<std::size_t>(row)] = 1;
                m_scaler.fill_row(m_picture, background, m_next, row);
            }
        } else {
            colour_picture_of(screen, m_picture);
            m_scaler.fill(m_picture, background, m_next);
        }
    } else {
        text_cells(screen, m_next);
        const TextCursor at = screen.text_cursor();
        cursor = CursorState { screen.display_cursor_visible() && at.row <= m_rows && at.column <= m_columns,
            at.row - 1, at.column - 1 };
    }
    remember(screen, target);

    m_out_buffer.clear();
    if (full) {
        if (target == Shown::Graphics && m_shown != Shown::Graphics) {
            m_out_buffer += escapes.enter_alternate_screen;
            g_handler_state.alternate = 1;
        } else if (target == Shown::Text && m_shown == Shown::Graphics) {
            // Back on the main screen, which the full frame clears.
            m_out_buffer += escapes.leave_alternate_screen;
            g_handler_state.alternate = 0;
        }
        m_writer.full_frame(m_next, cursor, m_out_buffer);
    } else {
        m_writer.update(m_grid, m_next, cursor, m_out_buffer, m_changed_cell_rows);
    }
    write_out(m_out_buffer);
    // m_grid is what the terminal shows; m_next stays equal to it in the
    // rows that are not made again next time.
    if (some_rows) {
        for (int row = 0; row < m_rows; ++row) {
            if (m_changed_cell_rows[static_cast<std::size_t>(row)] != 0)
                m_grid.copy_row(m_next, row);
        }
    } else {
        m_grid = m_next;
    }
    m_shown = target;
    m_redraw = false;
}

void TerminalFrontend::end_with(int status)
{
    if (m_end_status == 0)
        m_end_status = status;
}

void TerminalFrontend::handle_signal(int number)
{
    switch (number) {
    case SIGWINCH:
        read_size();
        m_redraw = true;
        break;
    case SIGCONT:
        // Back from a stop that was not ours (SIGSTOP): the shell may have
        // changed the modes meanwhile.
        if (m_taken)
            take();
        break;
    case SIGTSTP: suspend(); break;
    default: end_with(128 + number); break;
    }
}

void TerminalFrontend::suspend()
{
    release(false);
    // Stopped as the terminal would stop it: the whole process group, with
    // the default action.
    struct sigaction ours {};
    set_handler(SIGTSTP, SIG_DFL, &ours);
    ::kill(0, SIGTSTP);
    // Continued.
    ::sigaction(SIGTSTP, &ours, nullptr);
    read_size();
    take();
}

void TerminalFrontend::handle_keys()
{
    for (const Key key : m_decoded) {
        if (ending())
            break;
        if (key == char_key(ctrl_c))
            end_with(status_interrupted);
        else if (key == char_key(ctrl_backslash))
            end_with(status_quit);
        else if (key == char_key(ctrl_z))
            suspend();
        else
            m_keys.push_back(key);
    }
    m_decoded.clear();
}

void TerminalFrontend::service(int timeout_ms)
{
    std::array<pollfd, 2> watched { { { m_in, POLLIN, 0 }, { m_wake_read, POLLIN, 0 } } };
    const int ready = ::poll(watched.data(), m_wake_read >= 0 ? 2 : 1, timeout_ms);
    const auto now = std::chrono::steady_clock::now();
    if (ready > 0 && (watched[1].revents & POLLIN) != 0) {
        std::array<unsigned char, 64> numbers {};
        ssize_t count = 0;
        while ((count = ::read(m_wake_read, numbers.data(), numbers.size())) > 0) {
            for (ssize_t i = 0; i < count; ++i)
                handle_signal(numbers[static_cast<std::size_t>(i)]);
        }
    }
    if (ready > 0 && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        std::array<std::uint8_t, 4096> bytes {};
        const ssize_t count = ::read(m_in, bytes.data(), bytes.size());
        if (count > 0) {
            const bool was_pending = m_decoder.pending();
            m_decoder.feed(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(count)), m_decoded);
            if (m_decoder.pending() && !was_pending)
                m_pending_since = now;
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            // No keyboard any more: the terminal has hung up.
            end_with(status_hung_up);
        }
    }
    if (m_decoder.pending() && now - m_pending_since >= escape_wait)
        m_decoder.expire(m_decoded);
    handle_keys();
}

bool TerminalFrontend::poll()
{
    if (m_given_back)
        return true;
    if (!m_taken)
        take();
    const auto now = std::chrono::steady_clock::now();
    if (now - m_last_poll >= poll_interval) {
        m_last_poll = now;
        service(0);
    }
    return !ending();
}

std::optional<Key> TerminalFrontend::wait_key(const Screen& screen)
{
    if (!m_taken && !m_given_back)
        take();
    for (;;) {
        if (m_redraw)
            present(screen);
        if (ending() || m_keyboard_closed || m_given_back)
            return std::nullopt;
        if (!m_keys.empty()) {
            const Key key = m_keys.front();
            m_keys.pop_front();
            if (key == char_key(ctrl_d)) {
                // Ctrl+D closes the keyboard on an empty line, as it ends
                // the input of a terminal's own line editing.
                if (m_line_length == 0) {
                    m_keyboard_closed = true;
                    return std::nullopt;
                }
                continue;
            }
            const std::uint8_t c = key.code == KeyCode::None ? key.character : 0;
            if (c >= 32 && c <= 126)
                m_line_length = std::min(m_line_length + 1, max_line_length);
            else if ((c == backspace || key.code == KeyCode::Left) && m_line_length > 0)
                --m_line_length;
            else if (c == escape || c == carriage_return)
                m_line_length = 0;
            return key;
        }
        int timeout_ms = -1;
        if (m_decoder.pending()) {
            const auto waited = std::chrono::steady_clock::now() - m_pending_since;
            timeout_ms = static_cast<int>(std::max<long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(escape_wait - waited).count() + 1));
        }
        service(timeout_ms);
    }
}

void TerminalFrontend::give_back(const Screen& screen)
{
    if (m_given_back)
        return;
    if (m_taken) {
        // The start-up text screen as end_program left it, the cursor after
        // its text; the shell goes on below it.
        present(screen);
        release(true);
        write_out(std::string(escapes.next_line));
    } else {
        release(true);
    }
    m_given_back = true;
}

int TerminalFrontend::exit_status(int program_status) const
{
    return m_end_status != 0 ? m_end_status : program_status;
}

} // namespace ormit::platform
