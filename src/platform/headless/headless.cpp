/*
 * Answers each pump at once, Closed until an ending signal is seen and Stop from then on, and
 * derives the exit status from that signal.
 */
#include "platform/headless/headless.hpp"

#include "platform/backend.hpp"
#include "platform/signals.hpp"

namespace ormit::platform {

HeadlessFrontend::HeadlessFrontend() = default;

HeadlessFrontend::~HeadlessFrontend() = default;

Input HeadlessFrontend::pump(KeyQueue&, Wait, const Frame&)
{
    if (m_signal == 0)
        m_signal = m_signals.first();
    // Closed still lets queued keys be read: the Host stops waiting only once its queue is empty.
    return m_signal != 0 ? Input::Stop : Input::Closed;
}

int HeadlessFrontend::exit_status(int program_status) const { return ending_status(m_signal, program_status); }

const Backend& headless_backend()
{
    // Built on the first call, then shared by later ones.
    static const Backend backend { "headless", [] { return false; }, Pacing::Unlimited,
        [](const BackendSettings&) -> std::unique_ptr<Frontend> { return std::make_unique<HeadlessFrontend>(); } };
    return backend;
}

} // namespace ormit::platform
