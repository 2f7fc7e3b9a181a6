#pragma once
// The colours a display shows for the sixteen colour numbers of the adapter.
// Every back end and file takes its RGB values from the Frame, which takes
// them from one Palette: the adapter's own unless another look is chosen.
// The looks are made from the adapter's palette: colour 6 as brown or dark
// yellow, then the monitor it is shown on.

#include <algorithm>
#include <array>
#include <cstddef>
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

// The monitor the picture is seen on: the colour monitor, or a monochrome
// one that shows each colour as a level of its phosphor's brightness.
enum class Monitor : std::uint8_t { Colour, Green, Amber, White };

// Colour 6 as this adapter makes it (brown, its green halved) or as the
// plain dark yellow that some monitors show.
enum class Colour6 : std::uint8_t { Brown, DarkYellow };

struct MonitorLook {
    Monitor monitor = Monitor::Colour;
    Colour6 colour6 = Colour6::Brown;
};

// The colour of a monochrome monitor's phosphor at full brightness.
constexpr Rgb phosphor_of(Monitor monitor)
{
    switch (monitor) {
    case Monitor::Green: return { 0x33, 0xFF, 0x33 };
    case Monitor::Amber: return { 0xFF, 0xB0, 0x00 };
    case Monitor::White:
    case Monitor::Colour: break;
    }
    return { 0xFF, 0xFF, 0xFF };
}

// The brightness of a colour, 0..255, weighted as the eye sees red, green
// and blue (0.299, 0.587, 0.114), rounded.
constexpr int luminance_of(Rgb rgb) { return (299 * rgb.r + 587 * rgb.g + 114 * rgb.b + 500) / 1000; }

// The colour numbers that the four-colour palettes show beside the
// background: palette 0 and 1, without and with the bright colours.
constexpr std::array<std::array<std::size_t, 3>, 4> palette_colour_numbers { { { 2, 4, 6 }, { 3, 5, 7 }, { 10, 12, 14 },
    { 11, 13, 15 } } };

// The level, 0..255, at which a monochrome monitor shows each colour
// number. By luminance alone, the green and the brown of palette 0 would
// be one level (99.8 and 100.7) and the disc's stripes would be lost; so the
// three colours of each palette are spread evenly over the phosphor's
// brightness, in the order of their luminance: a third, two thirds and all
// of it (85, 170 and 255), black staying dark. The colours of no palette
// (blue, dark grey and light blue, seen only as a background or in text)
// keep their luminance, light grey's 170 counting as full.
constexpr std::array<int, 16> monochrome_levels(const Palette& palette)
{
    std::array<int, 16> levels {};
    for (std::size_t i = 0; i < palette.size(); ++i)
        levels[i] = std::min(255, (luminance_of(palette[i]) * 255 + 85) / 170);
    for (const auto& numbers : palette_colour_numbers) {
        for (const std::size_t number : numbers) {
            int rank = 1;
            for (const std::size_t other : numbers) {
                const int a = luminance_of(palette[number]);
                const int b = luminance_of(palette[other]);
                if (b < a || (b == a && other < number))
                    ++rank;
            }
            levels[number] = 85 * rank;
        }
    }
    return levels;
}

// Each colour of palette at its monochrome level on the phosphor.
constexpr Palette monochrome_palette(const Palette& palette, Rgb phosphor)
{
    Palette out {};
    const std::array<int, 16> levels = monochrome_levels(palette);
    const auto scaled
        = [](std::uint8_t full, int level) { return static_cast<std::uint8_t>((full * level + 127) / 255); };
    for (std::size_t i = 0; i < palette.size(); ++i)
        out[i] = Rgb { scaled(phosphor.r, levels[i]), scaled(phosphor.g, levels[i]), scaled(phosphor.b, levels[i]) };
    return out;
}

// The palette of a look, made from the adapter's.
constexpr Palette look_palette(const MonitorLook& look, const Palette& adapter = adapter_palette)
{
    Palette palette = adapter;
    if (look.colour6 == Colour6::DarkYellow)
        palette[6] = Rgb { 0xAA, 0xAA, 0x00 };
    if (look.monitor == Monitor::Colour)
        return palette;
    return monochrome_palette(palette, phosphor_of(look.monitor));
}

} // namespace ormit::platform
