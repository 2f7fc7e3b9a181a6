#pragma once
// Value types shared by the screen, the drawing primitives and the demo.

#include <cstdint>
#include <string>

namespace ormit {

// Every numeric argument of a drawing operation and every demo counter.
using SingleReal = float;

// A pixel value 0..3; 0 shows the background.
using ColourIndex = std::uint8_t;

// Colour arguments are reduced to their low two bits and are never an error.
constexpr ColourIndex colour_from(int value) { return static_cast<ColourIndex>(value & 3); }

// A point in screen coordinates after the coordinate rule.
struct ScreenPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
    friend constexpr bool operator==(ScreenPoint, ScreenPoint) = default;
};

// Row 1..25 and column 1..text_columns of the next character.
struct TextCursor {
    int row = 1;
    int column = 1;
    friend constexpr bool operator==(TextCursor, TextCursor) = default;
};

// A byte string of code page 866, 0..32767 bytes.
using TextString = std::string;

// 16-bit sums wrap as the adapter's registers do.
constexpr std::int16_t wrapping_add(std::int16_t a, std::int16_t b)
{
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(b)));
}

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int bytes_per_row = 80;
constexpr int screen_bytes = bytes_per_row * screen_height;
constexpr int text_rows = 25;
constexpr int max_text_columns = 80;

} // namespace ormit
