#include "platform/terminal/session.hpp"

#include "platform/terminal/escapes.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>

namespace ormit::platform::terminal {

namespace {

// Besides the ending signals, the signals that change what is shown, handled
// by the caller of wait too; the signals of a crash are handled at once.
constexpr std::array<int, 3> display_signals { SIGWINCH, SIGCONT, SIGTSTP };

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
    // A synchronized update was begun and may not have ended.
    volatile std::sig_atomic_t update_open = 0;
    // The flags of the output before it was made not to block.
    int out_flags = -1;
    // A fixed buffer, because a crash handler must not allocate or touch a string that may be half
    // changed.
    std::array<char, 64> extra {};
    volatile std::sig_atomic_t extra_size = 0;
};
// A handler receives nothing but the signal's number, so its data has to be global. It has room
// for one session at a time.
HandlerState g_handler_state;

// Uses nothing but write, which may be called in a signal handler. An error other than an
// interruption ends the attempt, and the remaining bytes are dropped.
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

// The sequences that give the terminal's looks back, in order, after the end
// of an update left open.
constexpr std::array<std::string_view, 4> restore_sequences { escapes.reset_colours, escapes.autowrap_on,
    escapes.default_cursor, escapes.show_cursor };

// Whether an update is open after bytes, given whether one was before them.
bool update_open_after(std::string_view bytes, bool open)
{
    const std::size_t begun = bytes.rfind(escapes.begin_update);
    const std::size_t ended = bytes.rfind(escapes.end_update);
    if (begun == std::string_view::npos && ended == std::string_view::npos)
        return open;
    return begun != std::string_view::npos && (ended == std::string_view::npos || ended < begun);
}

extern "C" void notify_signal(int number)
{
    // The interrupted code may be about to look at errno, which the write here can change.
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
        if (g_handler_state.out_flags >= 0)
            ::fcntl(g_handler_state.out, F_SETFL, g_handler_state.out_flags);
        if (g_handler_state.update_open != 0)
            write_raw(g_handler_state.out, escapes.end_update);
        write_raw(g_handler_state.out,
            std::string_view(g_handler_state.extra.data(), static_cast<std::size_t>(g_handler_state.extra_size)));
        for (const std::string_view sequence : restore_sequences)
            write_raw(g_handler_state.out, sequence);
        if (g_handler_state.alternate != 0)
            write_raw(g_handler_state.out, escapes.leave_alternate_screen);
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
    // Without SA_RESTART a blocked call returns with EINTR, which the loops around write and the
    // reads in this class allow for.
    action.sa_flags = 0;
    ::sigaction(number, &action, old);
}

} // namespace

PixelSize pixels_taken(int width, int height, int columns, int rows)
{
    if (width <= 0 || height <= 0 || columns <= 0 || rows <= 0)
        return PixelSize {};
    // In 64 bits: a terminal may say anything.
    const auto part = [](int pixels, int cells) {
        return static_cast<int>(std::min<long long>(
            static_cast<long long>(pixels) * std::min(cells, largest_grid) / cells, largest_picture_side));
    };
    return capped(PixelSize { part(width, columns), part(height, rows) });
}

Session::Session(int in, int out)
    : m_in(in)
    , m_out(out)
{
    read_size();
}

Session::~Session()
{
    if (m_taken || m_handlers_installed)
        release(true);
}

void Session::read_size()
{
    winsize size {};
    if (::ioctl(m_out, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        ::ioctl(m_in, TIOCGWINSZ, &size);
    if (size.ws_col > 0 && size.ws_row > 0) {
        m_size = TerminalSize { std::min<int>(size.ws_col, largest_grid), std::min<int>(size.ws_row, largest_grid) };
        // The pixels of an earlier size are no longer true.
        m_pixels = pixels_taken(size.ws_xpixel, size.ws_ypixel, size.ws_col, size.ws_row);
    }
}

void Session::set_extra_restore(std::string_view bytes)
{
    m_extra_restore = std::string(bytes.substr(0, g_handler_state.extra.size() - 1));
    // The length is 0 during the copy and set last, so that the crash handler does not take a
    // half-copied sequence.
    g_handler_state.extra_size = 0;
    std::copy(m_extra_restore.begin(), m_extra_restore.end(), g_handler_state.extra.begin());
    g_handler_state.extra_size = static_cast<std::sig_atomic_t>(m_extra_restore.size());
}

void Session::take()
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
        for (const int number : ending_signals())
            m_actions.set(number, notify_signal);
        for (const int number : display_signals)
            m_actions.set(number, notify_signal);
        for (const int number : crash_signals)
            m_actions.set(number, crash_signal);
    }
    read_size();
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
    m_out_flags = ::fcntl(m_out, F_GETFL);
    if (m_out_flags >= 0) {
        ::fcntl(m_out, F_SETFL, m_out_flags | O_NONBLOCK);
        g_handler_state.out_flags = m_out_flags;
    }
    // The whole run on the alternate screen: the main one keeps what was
    // there before and shows it again when the terminal is given back.
    std::string bytes;
    bytes += escapes.enter_alternate_screen;
    bytes += escapes.autowrap_off;
    bytes += escapes.underline_cursor;
    m_alternate = true;
    g_handler_state.alternate = 1;
    write(bytes);
    m_taken = true;
    g_handler_state.taken = 1;
}

void Session::release(bool final)
{
    if (m_taken) {
        std::string bytes;
        if (m_update_open)
            bytes += escapes.end_update;
        bytes += m_extra_restore;
        for (const std::string_view sequence : restore_sequences)
            bytes += sequence;
        if (m_alternate)
            bytes += escapes.leave_alternate_screen;
        write(bytes);
        g_handler_state.taken = 0;
        g_handler_state.alternate = 0;
        m_alternate = false;
        if (m_out_flags >= 0)
            ::fcntl(m_out, F_SETFL, m_out_flags);
        g_handler_state.out_flags = -1;
        if (m_saved_valid)
            ::tcsetattr(m_in, TCSANOW, &m_saved);
        m_taken = false;
    }
    if (final && m_handlers_installed) {
        m_handlers_installed = false;
        m_actions.restore();
        g_handler_state.wake_write = -1;
        if (m_wake_read >= 0) {
            ::close(m_wake_read);
            ::close(m_wake_write);
        }
        m_wake_read = -1;
        m_wake_write = -1;
    }
}

void Session::suspend()
{
    release(false);
    // Stopped as the terminal would stop it: the whole process group, with
    // the default action.
    struct sigaction ours {};
    set_handler(SIGTSTP, SIG_DFL, &ours);
    ::kill(0, SIGTSTP);
    // Continued.
    ::sigaction(SIGTSTP, &ours, nullptr);
    take();
}

void Session::write(std::string_view bytes)
{
    // Given back after output was abandoned: output blocks again and may
    // never take a byte.
    if (m_output_abandoned && (::fcntl(m_out, F_GETFL) & O_NONBLOCK) == 0)
        return;
    // Until every byte is out, a crash may cut an update short.
    const bool open_after = update_open_after(bytes, m_update_open);
    m_update_open = m_update_open || open_after || bytes.find(escapes.begin_update) != std::string_view::npos;
    g_handler_state.update_open = m_update_open ? 1 : 0;
    while (!bytes.empty() && !m_output_failed) {
        const ssize_t written = ::write(m_out, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (m_output_abandoned)
                return;
            wait_for_output();
        } else {
            m_output_failed = true;
        }
    }
    if (bytes.empty()) {
        m_update_open = open_after;
        g_handler_state.update_open = m_update_open ? 1 : 0;
    }
}

void Session::wait_for_output()
{
    std::array<pollfd, 2> watched { { { m_out, POLLOUT, 0 }, { m_wake_read, POLLIN, 0 } } };
    if (::poll(watched.data(), m_wake_read >= 0 ? 2 : 1, -1) <= 0 || (watched[1].revents & POLLIN) == 0)
        return;
    std::array<unsigned char, 64> numbers {};
    ssize_t count = 0;
    while ((count = ::read(m_wake_read, numbers.data(), numbers.size())) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            const int number = numbers[static_cast<std::size_t>(i)];
            m_signals.push_back(number);
            if (is_ending_signal(number))
                m_output_abandoned = true;
        }
    }
}

Arrivals Session::wait(int timeout_ms)
{
    Arrivals arrivals;
    // Signals that wait_for_output read come first, being older. They must not sit through a
    // timeout, so the poll then only looks.
    arrivals.signals = std::exchange(m_signals, {});
    if (!arrivals.signals.empty())
        timeout_ms = 0;
    std::array<pollfd, 2> watched { { { m_in, POLLIN, 0 }, { m_wake_read, POLLIN, 0 } } };
    const int ready = ::poll(watched.data(), m_wake_read >= 0 ? 2 : 1, timeout_ms);
    if (ready > 0 && (watched[1].revents & POLLIN) != 0) {
        std::array<unsigned char, 64> numbers {};
        ssize_t count = 0;
        while ((count = ::read(m_wake_read, numbers.data(), numbers.size())) > 0) {
            for (ssize_t i = 0; i < count; ++i)
                arrivals.signals.push_back(numbers[static_cast<std::size_t>(i)]);
        }
    }
    // A hang-up may come without POLLIN, so it leads to a read too; the read's result then tells
    // end of input (0) from an interruption or a lack of data.
    if (ready > 0 && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t count = ::read(m_in, m_read.data(), m_read.size());
        if (count > 0)
            arrivals.bytes = std::span<const std::uint8_t>(m_read.data(), static_cast<std::size_t>(count));
        else if (count == 0 || (errno != EINTR && errno != EAGAIN))
            arrivals.hung_up = true;
    }
    return arrivals;
}

} // namespace ormit::platform::terminal
