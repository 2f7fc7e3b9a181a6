#pragma once
// What draws frames in a terminal: the bytes that turn what the terminal
// shows into a frame. The half-block renderer draws with characters and
// colours only; the ones that draw pixels (sixel, kitty graphics) sit
// beside it and leave the text screen to it.

#include "platform/frame.hpp"
#include "platform/terminal/session.hpp"

#include <string>
#include <string_view>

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
    // The text area in pixels, for renderers that draw pixels.
    virtual void set_pixel_size(PixelSize) {}
    // The largest image the terminal takes (0: no limit), for renderers
    // whose images it limits.
    virtual void set_largest_image(PixelSize) {}
    // What removes this renderer's pictures when the terminal is given back.
    virtual std::string_view give_back_bytes() const { return {}; }
};

} // namespace ormit::platform::terminal
