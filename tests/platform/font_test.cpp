#include "platform/font.hpp"

#include <gtest/gtest.h>

#include <map>

namespace ormit::platform {
namespace {

using Glyph = std::array<std::uint8_t, 8>;

Glyph glyph(int code)
{
    Glyph bits {};
    for (std::size_t line = 0; line < 8; ++line)
        bits[line] = cp866_font()[static_cast<std::size_t>(code) * 8 + line];
    return bits;
}

// A font that stands one shape in for another (a single line for a double
// one, a box piece for a letter, an arrow for a triangle) shows the wrong
// character, and a text shot of the graphics screen, which reads characters
// back from their shapes, could not tell them apart. Only 0, the space and
// the no-break space (255) are blank.
TEST(FontTest, EveryCharacterHasAShapeOfItsOwn)
{
    std::map<Glyph, int> first_with;
    for (int code = 0; code < 256; ++code) {
        const Glyph bits = glyph(code);
        const bool blank = bits == Glyph {};
        EXPECT_EQ(blank, code == 0 || code == ' ' || code == 255) << code;
        if (blank)
            continue;
        const auto [at, fresh] = first_with.emplace(bits, code);
        EXPECT_TRUE(fresh) << code << " has the shape of " << at->second;
    }
}

} // namespace
} // namespace ormit::platform
