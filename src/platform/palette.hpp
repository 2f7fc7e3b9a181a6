#pragma once
// The colours a display shows for the sixteen colour numbers of the adapter.
// Every back end and file takes its RGB values from the Frame, which takes
// them from one Palette: the adapter's own unless another is chosen.

#include <array>
#include <cstdint>

namespace ormit::platform {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

using Palette = std::array<Rgb, 16>;

// Colour numbers 0..15 as the adapter's RGB monitor shows them; 6 is brown.
constexpr Palette adapter_palette { {
    // clang-format off
    { 0x00, 0x00, 0x00 }, { 0x00, 0x00, 0xAA }, { 0x00, 0xAA, 0x00 }, { 0x00, 0xAA, 0xAA },
    { 0xAA, 0x00, 0x00 }, { 0xAA, 0x00, 0xAA }, { 0xAA, 0x55, 0x00 }, { 0xAA, 0xAA, 0xAA },
    { 0x55, 0x55, 0x55 }, { 0x55, 0x55, 0xFF }, { 0x55, 0xFF, 0x55 }, { 0x55, 0xFF, 0xFF },
    { 0xFF, 0x55, 0x55 }, { 0xFF, 0x55, 0xFF }, { 0xFF, 0xFF, 0x55 }, { 0xFF, 0xFF, 0xFF },
    // clang-format on
} };

} // namespace ormit::platform
