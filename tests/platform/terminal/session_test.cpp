#include "platform/terminal/session.hpp"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ormit::platform::terminal {
namespace {

// A pseudo-terminal of which the session gets one end and the test, as the
// terminal, holds the other. The test's process is not in the terminal's
// session: a change of size sends it no SIGWINCH, as none reaches a program
// before it handles them.
class PseudoTerminal {
public:
    PseudoTerminal()
    {
        winsize size { 25, 80, 800, 500 };
        if (::openpty(&m_terminal, &m_program, nullptr, nullptr, &size) != 0)
            m_terminal = m_program = -1;
    }
    ~PseudoTerminal()
    {
        ::close(m_program);
        ::close(m_terminal);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool opened() const { return m_program >= 0; }
    int program_side() const { return m_program; }
    void resize(unsigned short columns, unsigned short rows, unsigned short width, unsigned short height) const
    {
        const winsize size { rows, columns, width, height };
        ::ioctl(m_terminal, TIOCSWINSZ, &size);
    }

private:
    int m_terminal = -1;
    int m_program = -1;
};

TEST(TerminalSessionTest, TheSizeIsReadAgainWhenTheTerminalIsTakenAndPixelsAreNeverKeptFromAnOldSize)
{
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.opened());
    Session session(terminal.program_side(), terminal.program_side());
    EXPECT_EQ(session.size(), (TerminalSize { 80, 25 }));
    EXPECT_EQ(session.pixel_size(), (PixelSize { 800, 500 }));

    // The window settles its size between the start and the first picture.
    terminal.resize(100, 37, 900, 666);
    session.take();
    EXPECT_EQ(session.size(), (TerminalSize { 100, 37 })) << "the size once the terminal is taken";
    EXPECT_EQ(session.pixel_size(), (PixelSize { 900, 666 }));

    // A size that says no pixels: those of the size before belong to another
    // grid.
    terminal.resize(120, 40, 0, 0);
    session.read_size();
    EXPECT_EQ(session.size(), (TerminalSize { 120, 40 }));
    EXPECT_EQ(session.pixel_size(), (PixelSize {}));
    session.release(true);
}

} // namespace
} // namespace ormit::platform::terminal
