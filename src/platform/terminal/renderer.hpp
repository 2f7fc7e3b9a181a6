#pragma once
// What draws frames in a terminal: the bytes that turn what the terminal
// shows into a frame. The half-block renderer draws with characters and
// colours only; one that draws pixels (sixel, kitty graphics) would sit
// beside it.

#include "platform/frame.hpp"
#include "platform/terminal/session.hpp"

#include <string>

namespace ormit::platform::terminal {

class Renderer {
public:
    virtual ~Renderer() = default;
    // Appends to out what shows frame on a terminal of this size. anew: the
    // terminal shows nothing this renderer drew (it was just taken, resized,
    // continued, or switched between the main and the alternate screen), so
    // everything is drawn; otherwise only what changed since the last frame
    // drawn.
    virtual void draw(const Frame& frame, TerminalSize size, bool anew, std::string& out) = 0;
};

} // namespace ormit::platform::terminal
