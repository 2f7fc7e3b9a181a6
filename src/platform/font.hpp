#pragma once
// The font of the display: code page 866 in 8x8 glyphs.

#include "screen/machine.hpp"

namespace ormit::platform {

// Converted from a console font of console-setup-linux by scripts/make_font.py.
const Font& cp866_font();

} // namespace ormit::platform
