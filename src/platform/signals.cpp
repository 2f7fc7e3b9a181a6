#include "platform/signals.hpp"

#include <algorithm>

namespace ormit::platform {

namespace {

constexpr std::array<int, 15> standard_ending_signals { SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
    SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR };

// The first ending signal noted; written by the handler only.
volatile std::sig_atomic_t g_first_signal = 0;

extern "C" void note_ending_signal(int number)
{
    if (g_first_signal == 0)
        g_first_signal = number;
}

} // namespace

std::vector<int> ending_signals()
{
    std::vector<int> numbers(standard_ending_signals.begin(), standard_ending_signals.end());
    // The real-time signals that the C library leaves to programs.
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        numbers.push_back(number);
    return numbers;
}

bool is_ending_signal(int number)
{
    return std::find(standard_ending_signals.begin(), standard_ending_signals.end(), number)
        != standard_ending_signals.end()
        || (number >= SIGRTMIN && number <= SIGRTMAX);
}

void SignalActions::set(int number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    struct sigaction replaced {};
    if (::sigaction(number, &action, &replaced) == 0)
        m_replaced.emplace_back(number, replaced);
}

void SignalActions::restore()
{
    // Last set, first put back: a signal set twice gets its first action.
    while (!m_replaced.empty()) {
        ::sigaction(m_replaced.back().first, &m_replaced.back().second, nullptr);
        m_replaced.pop_back();
    }
}

EndingSignals::EndingSignals()
{
    g_first_signal = 0;
    for (const int number : ending_signals())
        m_actions.set(number, note_ending_signal);
}

int EndingSignals::first() const { return g_first_signal; }

} // namespace ormit::platform
