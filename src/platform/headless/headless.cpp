/*
 * Runs the program with no display, turning an ending signal into Input::Stop at the next pump and
 * into the exit status afterwards. The handler does no more than store the number; the rest
 * happens in normal code.
 */
#include "platform/headless/headless.hpp"

#include "platform/backend.hpp"

namespace ormit::platform {

namespace {

constexpr std::array<int, 3> ending_signals { SIGINT, SIGTERM, SIGHUP };

// The last ending signal that came; read by the back end between frames.
volatile std::sig_atomic_t g_signal_seen = 0;

extern "C" void note_signal(int number) { g_signal_seen = number; }

} // namespace

HeadlessFrontend::HeadlessFrontend()
{
    // Cleared before the handlers go in, so an earlier signal cannot stop this run and a new one
    // is not wiped out.
    g_signal_seen = 0;
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = note_signal;
        sigemptyset(&action.sa_mask);
        ::sigaction(ending_signals[i], &action, &m_previous[i]);
    }
}

HeadlessFrontend::~HeadlessFrontend()
{
    for (std::size_t i = 0; i < ending_signals.size(); ++i)
        ::sigaction(ending_signals[i], &m_previous[i], nullptr);
}

Input HeadlessFrontend::pump(KeyQueue&, Wait, const Frame&)
{
    // The signal found first is kept: SIGINT now and SIGTERM at a later pump still give 128 + 2 =
    // 130.
    if (g_signal_seen != 0 && m_signal == 0)
        m_signal = g_signal_seen;
    return m_signal != 0 ? Input::Stop : Input::Closed;
}

int HeadlessFrontend::exit_status(int program_status) const { return m_signal != 0 ? 128 + m_signal : program_status; }

const Backend& headless_backend()
{
    static const Backend backend { "headless", [] { return false; }, Pacing::Unlimited,
        [](const BackendSettings&) -> std::unique_ptr<Frontend> { return std::make_unique<HeadlessFrontend>(); } };
    return backend;
}

} // namespace ormit::platform
