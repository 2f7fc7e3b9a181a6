#pragma once
// The headless back end: nothing is shown, nothing can be typed, so the
// keyboard is closed once the scripted keys have been read.

#include "platform/frontend.hpp"

namespace ormit::platform {

class HeadlessFrontend final : public Frontend {
public:
    StartupDisplay startup_display() const override
    {
        return StartupDisplay { AdapterMode::Text80, TextCursor { 1, 1 } };
    }
    bool shows_frames() const override { return false; }
    void present(const Frame&) override {}
    Input pump(KeyQueue&, Wait, const Frame&) override { return Input::Closed; }
    void give_back(const Frame&) override {}
};

} // namespace ormit::platform
