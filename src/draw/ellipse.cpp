// draw_circle turns the radius and the aspect into the two integer radii,
// places the arc's end points (and draws their end lines) with the only
// floating-point work of the call, and then walks one quarter of the
// ellipse with integer terms. Each walked point is mirrored into the four
// quarters; an arc keeps the mirrored points whose position value lies
// between those of its two ends. Every point is clipped on its own.

#include "draw/ellipse.hpp"

#include "draw/line.hpp"
#include "screen/numbers.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ormit {

namespace {

// The walk's terms wrap modulo 2^32 and compare signed.
using Term = std::uint32_t;

constexpr bool signed_less(Term a, Term b) { return static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b); }

// K = 100 m^2 must fit 32 bits.
constexpr std::uint32_t max_walk_radius = 6553;

constexpr std::int16_t wrapping_negate(std::int16_t value)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(0U - static_cast<std::uint16_t>(value)));
}

constexpr std::int16_t wrapping_sub(std::int16_t a, std::int16_t b) { return wrapping_add(a, wrapping_negate(b)); }

// The quarter walk behind ellipse_points; visit is called inline.
template<typename Visit> void walk_quarter(std::int16_t a, std::int16_t b, Visit&& visit)
{
    const auto ua = static_cast<std::uint16_t>(a == 0 ? 1 : a);
    const auto ub = static_cast<std::uint16_t>(b == 0 ? 1 : b);
    const std::uint32_t m = std::max(ua, ub);
    if (m > max_walk_radius)
        return;
    const Term k = 100U * m * m;
    const Term cx = k / ua / ua;
    const Term cy = k / ub / ub;

    std::int16_t x = 0;
    auto y = static_cast<std::int16_t>(ub);
    Term e = cy * ub * ub - k;
    Term t = 2U * cy * ub;
    Term s = 0;

    // While the curve is flatter than a diagonal, x steps every time and y
    // steps when the midpoint lies outside.
    do {
        visit(x, y);
        const Term d1 = s + cx;
        const Term d2 = t - cy;
        if (!signed_less(2U * e + 2U * d1, d2)) {
            --y;
            e -= d2;
            t = d2 - cy;
        }
        ++x;
        e += d1;
        s = d1 + cx;
    } while (signed_less(s, t));

    // Steeper than a diagonal: y steps every time down to the axis.
    do {
        visit(x, y);
        const Term d1 = s + cx;
        const Term d2 = t - cy;
        if (!signed_less(d2, e + (d1 >> 1U))) {
            ++x;
            e += d1;
            s = d1 + cx;
        }
        --y;
        e -= d2;
        t = d2 - cy;
    } while (y >= 0);
}

struct Offset {
    std::int16_t dx = 0;
    std::int16_t dy = 0;
    friend constexpr bool operator==(Offset, Offset) = default;
};

// The offset of the point at angle theta; its sign only asks for an end line.
// An angle that is no number or infinite has no cosine or sine: its end is
// placed as at angle 0, since angles are never an error.
Offset end_offset(SingleReal theta, std::int16_t a, std::int16_t b)
{
    const double angle = std::isfinite(theta) ? std::fabs(static_cast<double>(theta)) : 0.0;
    return Offset { integer_of(std::cos(angle) * a), wrapping_negate(integer_of(std::sin(angle) * b)) };
}

// Plots each mirrored point of the walk that passes keep(px, py).
template<typename Keep>
void plot_curve(Screen& screen, ScreenPoint centre, std::int16_t a, std::int16_t b, ColourIndex colour, Keep keep)
{
    const auto plot = [&](std::int16_t px, std::int16_t py) {
        if (!keep(px, py))
            return;
        const std::int16_t x = wrapping_add(centre.x, px);
        const std::int16_t y = wrapping_add(centre.y, py);
        if (Screen::point_on_screen(x, y))
            screen.plot_pixel(x, y, colour);
    };
    walk_quarter(a, b, [&](std::int16_t x, std::int16_t y) {
        const std::int16_t minus_x = wrapping_negate(x);
        const std::int16_t minus_y = wrapping_negate(y);
        plot(x, y);
        plot(minus_x, y);
        plot(x, minus_y);
        plot(minus_x, minus_y);
    });
}

} // namespace

std::int16_t arc_key(std::int16_t dx, std::int16_t dy)
{
    // Counter-clockwise from angle 0: upper right, upper left, lower left,
    // lower right, each quarter 2000 further on.
    const std::int16_t u = wrapping_negate(dy);
    if (u >= 0)
        return dx >= 0 ? wrapping_sub(u, dx) : wrapping_sub(wrapping_sub(2000, dx), u);
    return dx < 0 ? wrapping_sub(wrapping_add(4000, dx), u) : wrapping_add(wrapping_add(6000, dx), u);
}

void ellipse_points(std::int16_t a, std::int16_t b, const std::function<void(std::int16_t, std::int16_t)>& visit)
{
    walk_quarter(a, b, visit);
}

void draw_circle(Screen& screen, PointArg centre, SingleReal radius, OptionalInt colour, OptionalReal start,
    OptionalReal end, OptionalReal aspect)
{
    screen.require_graphics();
    const ScreenPoint c = screen.convert_point(centre.x, centre.y, centre.relative);
    const ColourIndex ink = colour ? colour_from(*colour) : ColourIndex { 3 };
    const SingleReal ratio = aspect.value_or(aspect_five_sixths);

    // The radius is the x radius of a flat ellipse and the y radius of a tall one.
    std::int16_t a = 0;
    std::int16_t b = 0;
    if (ratio < 1.0F) {
        a = integer_of(static_cast<double>(radius));
        b = integer_of(static_cast<double>(radius) * static_cast<double>(ratio));
    } else {
        // The reciprocal is formed first and kept in double: rounded to a
        // float it would turn 1 / 1.6 into exactly 0.625 and 12 x (1 / 1.6)
        // into a half-way 7.5.
        const double reciprocal = 1.0 / static_cast<double>(ratio);
        b = integer_of(static_cast<double>(radius));
        a = integer_of(static_cast<double>(radius) * reciprocal);
    }

    if (!start || !end) {
        plot_curve(screen, c, a, b, ink, [](std::int16_t, std::int16_t) { return true; });
        return;
    }

    // Each end is placed, and its end line drawn, before the next: start, then end.
    // End lines run from the arc's end to the centre and leave the
    // GraphicsCursor where it is.
    const auto place_end = [&](SingleReal theta) {
        const Offset offset = end_offset(theta, a, b);
        if (theta < 0.0F) {
            const ClippedLine line = clip_line(wrapping_add(c.x, offset.dx), wrapping_add(c.y, offset.dy), c.x, c.y);
            if (line.visible)
                trace_line(screen, line.x1, line.y1, line.x2, line.y2, ink, solid_style);
        }
        return offset;
    };
    const Offset from = place_end(*start);
    const Offset to = place_end(*end);

    const std::int16_t key_from = arc_key(from.dx, from.dy);
    const std::int16_t key_to = arc_key(to.dx, to.dy);

    if (from == to) {
        // Both ends on one pixel: the angles tell a full turn from none.
        const double span = static_cast<double>(*start) - static_cast<double>(*end);
        const bool whole = span < 0.0 ? -span > std::numbers::pi : span > 0.0 && span <= std::numbers::pi;
        if (whole) {
            plot_curve(screen, c, a, b, ink, [](std::int16_t, std::int16_t) { return true; });
        } else {
            const std::int16_t x = wrapping_add(c.x, from.dx);
            const std::int16_t y = wrapping_add(c.y, from.dy);
            if (Screen::point_on_screen(x, y))
                screen.plot_pixel(x, y, ink);
        }
        return;
    }

    if (key_to <= key_from) {
        plot_curve(screen, c, a, b, ink, [&](std::int16_t px, std::int16_t py) {
            const std::int16_t k = arc_key(px, py);
            return k >= key_from || k <= key_to;
        });
    } else {
        plot_curve(screen, c, a, b, ink, [&](std::int16_t px, std::int16_t py) {
            const std::int16_t k = arc_key(px, py);
            return k >= key_from && k <= key_to;
        });
    }
}

} // namespace ormit
