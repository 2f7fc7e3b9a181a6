#pragma once
// Pictures to draw on, chosen by the input: blank, noise, boxes of every
// colour, or the demonstration's own still picture.

#include "harness/fuzz_input.hpp"
#include "screen/screen.hpp"

namespace ormit::fuzz {

// The screen must be in the graphics mode.
void lay_picture(Screen& screen, FuzzInput& input);

} // namespace ormit::fuzz
