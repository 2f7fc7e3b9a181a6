#pragma once
// The signals whose default action ends the process, in the two groups that
// every back end treats alike.
//
// Ending signals end the program through its own end: the recording is
// finished and renamed into place, the end shots are written, the display is
// given back, and the exit status is 128 + the signal. They are the ones
// another program sends to stop this one (HUP INT QUIT TERM USR1 USR2 ALRM
// VTALRM PROF POLL PWR STKFLT and the real-time signals), and the ones that
// say a limit or an output is reached: XCPU (the CPU-time limit), XFSZ (the
// file-size limit; the write that crossed it fails, so that recording fails
// with its reason and the rest is written) and PIPE (a pipe that nobody
// reads; the write fails, and the program ends as when it is stopped).
//
// Crash signals (SEGV BUS FPE ILL ABRT, and TRAP and SYS: a breakpoint or a
// system call refused, which only a program gone wrong meets) say that the
// program's state cannot be trusted: nothing more is written from it. The
// terminal is given back by its handler, then the signal kills with its
// default action; elsewhere that default is left as it is.
//
// SIGKILL and SIGSTOP cannot be caught; the stops from a terminal (TSTP TTIN
// TTOU) and the signals that are ignored by default are no one's here.

#include <array>
#include <csignal>
#include <utility>
#include <vector>

#include <signal.h>

namespace ormit::platform {

constexpr std::array<int, 7> crash_signals { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS };

// The exit status after an ending signal, as shells report it.
constexpr int status_after_signal(int number) { return 128 + number; }
// The status after the first ending signal that came (0: none), else the
// program's own.
constexpr int ending_status(int signal, int program_status)
{
    return signal != 0 ? status_after_signal(signal) : program_status;
}

// The ending signals, the real-time ones among them.
std::vector<int> ending_signals();
bool is_ending_signal(int number);

// Handlers set for as long as this lives; the actions they replaced are put
// back when it ends.
class SignalActions {
public:
    SignalActions() = default;
    ~SignalActions() { restore(); }
    SignalActions(const SignalActions&) = delete;
    SignalActions& operator=(const SignalActions&) = delete;

    void set(int number, void (*handler)(int));
    // Every action replaced, back as it was; nothing once done.
    void restore();

private:
    std::vector<std::pair<int, struct sigaction>> m_replaced;
};

// Notes each ending signal that comes, for as long as this lives; the back
// end asks between frames whether one came. One at a time in a process.
class EndingSignals {
public:
    EndingSignals();
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    // The first ending signal that came; 0 while none has.
    int first() const;

private:
    SignalActions m_actions;
};

} // namespace ormit::platform
