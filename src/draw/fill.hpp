#pragma once
// Flood fill, run by run, with a fixed store of pending seeds.

#include "draw/point.hpp"
#include "screen/screen.hpp"

#include <cstddef>

namespace ormit {

constexpr std::size_t seed_stack_capacity = 109;

// fill and border omitted: the Screen's fill_colour. Error 7 when seeds had
// to be dropped (after filling what could be filled).
void flood_fill(Screen& screen, PointArg start, OptionalInt fill = {}, OptionalInt border = {});

// The fill proper from a start pixel on the screen; returns true when
// pending seeds had to be dropped.
bool fill_area(
    Screen& screen, int sx, int sy, ColourIndex fill, ColourIndex border, std::size_t capacity = seed_stack_capacity);

} // namespace ormit
