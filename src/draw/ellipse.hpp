#pragma once
// Circles, ellipses and arcs: an integer midpoint walk over one quarter,
// mirrored into four, with arcs chosen by a position value along the curve.

#include "draw/point.hpp"
#include "screen/screen.hpp"

#include <cstdint>
#include <functional>

namespace ormit {

// colour omitted: 3; arcs only when both angles are given; aspect omitted: 5/6.
void draw_circle(Screen& screen, PointArg centre, SingleReal radius, OptionalInt colour = {}, OptionalReal start = {},
    OptionalReal end = {}, OptionalReal aspect = {});

// Position value of an offset from the centre (y downwards), signed 16-bit.
std::int16_t arc_key(std::int16_t dx, std::int16_t dy);

// Calls visit(x, y) for every point of the quarter x >= 0, y >= 0, in walk order.
void ellipse_points(std::int16_t a, std::int16_t b, const std::function<void(std::int16_t, std::int16_t)>& visit);

} // namespace ormit
