#pragma once
// The attribute byte of the text modes and the packed pixels of the graphics
// screen, as the adapter reads them.

#include "screen/types.hpp"

#include <array>
#include <cstdint>

namespace ormit {

// A text attribute: foreground in bits 3..0, background in bits 6..4, blink in bit 7.
constexpr int attribute_foreground(std::uint8_t attribute) { return attribute & 0x0F; }
constexpr int attribute_background(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }

// The four pixels of a byte of the graphics screen, leftmost (bits 7-6) first.
using FourPixels = std::array<ColourIndex, 4>;
constexpr std::array<FourPixels, 256> pixels_of_byte = [] {
    std::array<FourPixels, 256> table {};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        for (std::size_t i = 0; i < 4; ++i)
            table[byte][i] = static_cast<ColourIndex>((byte >> (6 - 2 * i)) & 3);
    }
    return table;
}();

// One row of the graphics screen, 80 bytes, as 320 pixels.
inline void decode_row(const std::uint8_t* packed, ColourIndex* pixels)
{
    for (int i = 0; i < bytes_per_row; ++i) {
        const FourPixels& four = pixels_of_byte[packed[i]];
        pixels[0] = four[0];
        pixels[1] = four[1];
        pixels[2] = four[2];
        pixels[3] = four[3];
        pixels += 4;
    }
}

} // namespace ormit
