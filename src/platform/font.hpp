#pragma once
// The 8x8 font of code page 866: eight bytes a glyph, top line first,
// the leftmost pixel in bit 7.

#include <array>
#include <cstdint>

namespace ormit::platform {

using Font = std::array<std::uint8_t, 256 * 8>;

// Converted from a console font of console-setup-linux by scripts/make_font.py.
const Font& cp866_font();

} // namespace ormit::platform
