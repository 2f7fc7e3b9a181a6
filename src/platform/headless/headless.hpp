#pragma once
// The headless back end: nothing is shown, nothing can be typed, so the
// keyboard is closed once the scripted keys have been read. The ending
// signals (platform/signals.hpp) end the program through its own end, so
// that the shots and the recording of the run are written; the exit status
// is then 128 + the signal's number.

#include "platform/frontend.hpp"
#include "platform/signals.hpp"

namespace ormit::platform {

class HeadlessFrontend final : public Frontend {
public:
    // Takes the ending signals for the life of the back end.
    HeadlessFrontend();
    ~HeadlessFrontend() override;
    HeadlessFrontend(const HeadlessFrontend&) = delete;
    HeadlessFrontend& operator=(const HeadlessFrontend&) = delete;

    StartupDisplay startup_display() const override
    {
        return StartupDisplay { AdapterMode::Text80, TextCursor { 1, 1 } };
    }
    bool shows_frames() const override { return false; }
    void present(const Frame&) override {}
    Input pump(KeyQueue&, Wait, const Frame&) override;
    void give_back(const Frame&) override {}
    int exit_status(int program_status) const override;

private:
    EndingSignals m_signals;
    int m_signal = 0;
};

} // namespace ormit::platform
