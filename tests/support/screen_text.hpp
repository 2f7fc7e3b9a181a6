#pragma once
// The text the Screen shows, read off it as a visitor reads it: the cells of
// a text mode; on the graphics screen a cell that holds exactly one glyph of
// the font in the text colour on colour 0 reads as that character, any other
// cell as U+2592.

#include "platform/cp866.hpp"
#include "platform/font.hpp"
#include "screen/screen.hpp"

#include <array>
#include <cstring>
#include <string>

namespace ormit::testing {

inline int glyph_at(const Screen& screen, int row, int column)
{
    std::array<std::uint8_t, 8> bits {};
    const ColourIndex ink = screen.text_colour();
    for (int line = 0; line < 8; ++line) {
        for (int i = 0; i < 8; ++i) {
            const ColourIndex pixel = screen.read_pixel((column - 1) * 8 + i, (row - 1) * 8 + line);
            if (pixel == ink && ink != 0)
                bits[static_cast<std::size_t>(line)] |= static_cast<std::uint8_t>(0x80 >> i);
            else if (pixel != 0)
                return -1;
        }
    }
    const Font& font = platform::cp866_font();
    const auto matches
        = [&](int code) { return std::memcmp(&font[static_cast<std::size_t>(code) * 8], bits.data(), 8) == 0; };
    // Several codes have an empty glyph; a blank cell reads as a space.
    if (matches(' '))
        return ' ';
    for (int code = 0; code < 256; ++code) {
        if (matches(code))
            return code;
    }
    return -1;
}

// Text row 1..25 as shown, in UTF-8, trailing blanks cut.
inline std::string screen_row(const Screen& screen, int row)
{
    std::string line;
    for (int column = 1; column <= screen.text_columns(); ++column) {
        const int code = screen.is_graphics() ? glyph_at(screen, row, column) : screen.cell(row, column).code;
        platform::append_utf8(line, code < 0 ? U'\u2592' : platform::cp866_unicode[static_cast<std::size_t>(code)]);
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

} // namespace ormit::testing
