#pragma once
// Pictures to draw on, chosen by the input: blank, noise, boxes of every
// colour, or the demonstration's own still picture.

#include "harness/fuzz_input.hpp"
#include "screen/screen.hpp"
#include "support/fake_machine.hpp"

namespace ormit::fuzz {

// The screen must be in the graphics mode.
void lay_picture(Screen& screen, FuzzInput& input);

// The screen's bytes kept for comparing, and one pixel of them.
using Pixels = testing::ScreenBytes;
inline Pixels pixels_of(const Screen& screen) { return testing::snapshot(screen); }
inline ColourIndex pixel_in(const Pixels& pixels, int x, int y)
{
    return static_cast<ColourIndex>(
        (pixels[static_cast<std::size_t>(y * bytes_per_row + x / 4)] >> (6 - 2 * (x & 3))) & 3);
}

} // namespace ormit::fuzz
