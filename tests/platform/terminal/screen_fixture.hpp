#pragma once
// A Screen for the terminal back end's tests, on a machine that shows
// nothing; Frames are made from it with frame_of or a FrameBuilder.

#include "platform/frontend.hpp"
#include "platform/host.hpp"
#include "screen/screen.hpp"

namespace ormit::platform::terminal {

// A Screen on a machine that shows nothing, started in the given mode.
class QuietFrontend final : public Frontend {
public:
    explicit QuietFrontend(AdapterMode mode)
        : m_mode(mode)
    {
    }
    StartupDisplay startup_display() const override { return StartupDisplay { m_mode, TextCursor { 1, 1 } }; }
    bool shows_frames() const override { return false; }
    void present(const Frame&) override {}
    Input pump(KeyQueue&, Wait, const Frame&) override { return Input::Closed; }
    void give_back(const Frame&) override {}

private:
    AdapterMode m_mode;
};

struct ScreenFixture {
    explicit ScreenFixture(AdapterMode mode = AdapterMode::Text80)
        : frontend(mode)
    {
    }
    QuietFrontend frontend;
    Host host { frontend, PaceSettings { Pacing::Unlimited } };
    Screen screen { host };
};

} // namespace ormit::platform::terminal
