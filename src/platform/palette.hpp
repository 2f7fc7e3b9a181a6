#pragma once
// The colours a display shows for the sixteen colour numbers of the adapter.
// Every back end and file takes its RGB values from the Frame, which takes
// them from one Palette: the adapter's own unless another look is chosen.
// The looks are made from the adapter's palette: colour 6 as brown or dark
// yellow, then the monitor it is shown on.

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
// one whose phosphor glows brighter the brighter the colour would be.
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

// Each colour of palette at its luminance on the phosphor.
constexpr Palette monochrome_palette(const Palette& palette, Rgb phosphor)
{
    Palette out {};
    const auto scaled
        = [](std::uint8_t full, int luminance) { return static_cast<std::uint8_t>((full * luminance + 127) / 255); };
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int luminance = luminance_of(palette[i]);
        out[i] = Rgb { scaled(phosphor.r, luminance), scaled(phosphor.g, luminance), scaled(phosphor.b, luminance) };
    }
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
