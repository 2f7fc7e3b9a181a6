#pragma once
// Image blocks: rectangles of packed pixels moved between the screen and a
// store of 8004 bytes, whole bytes at a time.

#include "screen/screen.hpp"

#include <array>
#include <cstdint>

namespace ormit {

enum class PutAction : std::uint8_t { Xor = 0, Or = 1, And = 2, Replace = 3, ReplaceInverted = 4 };

constexpr std::size_t image_block_capacity = 8004;

struct ImageBlock {
    std::array<std::uint8_t, image_block_capacity> bytes {};
    int width() const { return bytes[0] | (bytes[1] << 8); }
    int height() const { return bytes[2] | (bytes[3] << 8); }
};

constexpr int block_size_bytes(int width, int height) { return 4 + (width + 3) / 4 * height; }

// Corners in any order, both inclusive; error 5 when one is off the screen or
// the rectangle does not fit the store.
void get_block(Screen& screen, SingleReal x1, SingleReal y1, SingleReal x2, SingleReal y2, ImageBlock& store);

// (x, y) is the top-left pixel; error 5 when the block does not fit on the screen.
void put_block(Screen& screen, SingleReal x, SingleReal y, const ImageBlock& store, PutAction action);

} // namespace ormit
