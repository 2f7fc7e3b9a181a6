#pragma once
// The sixteen colours of the adapter and the attribute byte of the text modes.

#include <array>
#include <cstdint>

namespace ormit {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

// CGA colour numbers 0..15 as an RGB monitor shows them.
constexpr std::array<Rgb, 16> cga_rgb { {
    // clang-format off
    { 0x00, 0x00, 0x00 }, { 0x00, 0x00, 0xAA }, { 0x00, 0xAA, 0x00 }, { 0x00, 0xAA, 0xAA },
    { 0xAA, 0x00, 0x00 }, { 0xAA, 0x00, 0xAA }, { 0xAA, 0x55, 0x00 }, { 0xAA, 0xAA, 0xAA },
    { 0x55, 0x55, 0x55 }, { 0x55, 0x55, 0xFF }, { 0x55, 0xFF, 0x55 }, { 0x55, 0xFF, 0xFF },
    { 0xFF, 0x55, 0x55 }, { 0xFF, 0x55, 0xFF }, { 0xFF, 0xFF, 0x55 }, { 0xFF, 0xFF, 0xFF },
    // clang-format on
} };

// A text attribute: foreground in bits 3..0, background in bits 6..4, blink in bit 7.
constexpr int attribute_foreground(std::uint8_t attribute) { return attribute & 0x0F; }
constexpr int attribute_background(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }

} // namespace ormit
