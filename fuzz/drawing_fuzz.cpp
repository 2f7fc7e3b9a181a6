// Lines, boxes, ellipses, arcs and flood fills with any arguments: points,
// radii, aspects and angles of any value (NaN, the infinities and the edges
// of the 16-bit range included), colours and styles of any value, relative
// points, on any picture, and in text mode.
//
// Input: a byte whose bit 0 keeps the screen in text mode, a picture (see
// harness/pictures.hpp), then calls until the input runs out, each a byte
// choosing the operation and its arguments in the order of its parameters.
//
// Each call must raise only the failure its arguments call for (text mode 5,
// a coordinate or radius out of the 16-bit range 6, a fill that drops seeds
// 7), change nothing when it fails before drawing, leave the GraphicsCursor
// where the rules say, allocate nothing, and set only pixels it may: a line
// within its ends, a box on its edges, an ellipse within its radii, all in
// its colour; a solid line sets each of its ends that lies on the screen,
// wherever the other end is. A fill must paint exactly what the fill rules
// paint (a plain pixel-by-pixel reference) and never change a pixel of the
// border colour.

#include "draw/ellipse.hpp"
#include "draw/fill.hpp"
#include "draw/line.hpp"
#include "harness/allocations.hpp"
#include "harness/fuzz_check.hpp"
#include "harness/fuzz_input.hpp"
#include "harness/pictures.hpp"
#include "screen/numbers.hpp"
#include "support/fake_machine.hpp"
#include "support/fill_reference.hpp"
#include "support/heap_watch.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ormit::fuzz {

namespace {

constexpr int max_calls = 12;

// Up to this radius the terms of the ellipse walk stay far inside 32 bits.
constexpr int max_unwrapped_radius = 1000;

// Calls body(x, y) for every pixel that differs between before and the screen.
template<class Body> void for_changed_pixels(const Pixels& before, const Screen& screen, Body&& body)
{
    const auto now = screen.bytes();
    for (std::size_t i = 0; i < screen_bytes; ++i) {
        if (before[i] == now[i])
            continue;
        const int y = static_cast<int>(i) / bytes_per_row;
        const int first_x = static_cast<int>(i) % bytes_per_row * 4;
        for (int x = first_x; x < first_x + 4; ++x) {
            if (pixel_in(before, x, y) != screen.read_pixel(x, y))
                body(x, y);
        }
    }
}

// Whether a real converts to a 16-bit integer by the coordinate rule.
bool fits(double value)
{
    const double rounded = round_half_even(value);
    return rounded >= -32768.0 && rounded <= 32767.0;
}

std::int16_t nearest16(double value) { return static_cast<std::int16_t>(round_half_even(value)); }

// The point a PointArg becomes, given the cursor; the caller checks that it fits.
ScreenPoint converted(PointArg point, ScreenPoint cursor)
{
    const ScreenPoint p { nearest16(static_cast<double>(point.x)), nearest16(static_cast<double>(point.y)) };
    return point.relative ? ScreenPoint { wrapping_add(cursor.x, p.x), wrapping_add(cursor.y, p.y) } : p;
}

bool point_fits(PointArg point) { return fits(static_cast<double>(point.y)) && fits(static_cast<double>(point.x)); }

PointArg point_from(FuzzInput& input)
{
    const bool relative = input.flag();
    const SingleReal x = input.real();
    const SingleReal y = input.real();
    return PointArg { x, y, relative };
}

void require_unchanged(const Screen& screen, const Pixels& before, ScreenPoint cursor, const char* property)
{
    require(pixels_of(screen) == before && screen.graphics_cursor() == cursor, property);
}

void line_call(Screen& screen, FuzzInput& input)
{
    std::optional<PointArg> start;
    if (input.flag())
        start = point_from(input);
    const PointArg end = point_from(input);
    const OptionalInt colour = input.optional_integer();
    std::optional<std::uint16_t> style;
    if (input.flag())
        style = input.u16();
    const auto kind = static_cast<LineKind>(input.byte() % 3);

    const Pixels before = pixels_of(screen);
    const ScreenPoint cursor = screen.graphics_cursor();
    std::uint64_t allocations = 0;
    const std::optional<ErrorNumber> failure = failure_of([&] {
        allocations = testing::allocations_during([&] { draw_line(screen, start, end, colour, style, kind); });
    });

    if (!screen.is_graphics()) {
        require(failure == ErrorNumber::IllegalFunctionCall, "a line in text mode is error 5");
        require_unchanged(screen, before, cursor, "a line in text mode changes nothing");
        return;
    }
    const bool start_fits = !start || point_fits(*start);
    if (!start_fits || !point_fits(end)) {
        require(failure == ErrorNumber::Overflow, "a line point out of the 16-bit range is error 6");
        // The start, when it fitted, is already the cursor.
        const ScreenPoint expected = start && start_fits ? converted(*start, cursor) : cursor;
        require_unchanged(screen, before, expected, "a line that fails draws nothing");
        return;
    }
    require(!failure, "a line whose points fit does not fail");
    require_no_allocation(allocations, "a drawing operation allocates nothing");

    const ScreenPoint p1 = start ? converted(*start, cursor) : cursor;
    const ScreenPoint p2 = converted(end, p1);
    require(screen.graphics_cursor() == p2, "a line leaves the cursor at its end point");
    const ColourIndex c = colour ? colour_from(*colour) : ColourIndex { 3 };
    const int left = std::min(p1.x, p2.x);
    const int right = std::max(p1.x, p2.x);
    const int top = std::min(p1.y, p2.y);
    const int bottom = std::max(p1.y, p2.y);
    // Clipping rounds the new ends of a line that leaves the screen, which
    // may put them a pixel beyond the line's own extent.
    const bool clipped = !Screen::point_on_screen(p1.x, p1.y) || !Screen::point_on_screen(p2.x, p2.y);
    const int slack = kind == LineKind::Line && clipped ? 1 : 0;
    for_changed_pixels(before, screen, [&](int x, int y) {
        require(screen.read_pixel(x, y) == c, "a line sets pixels to its colour");
        require(x >= left - slack && x <= right + slack && y >= top - slack && y <= bottom + slack,
            "a line, box or filled box stays within its corners");
        if (kind == LineKind::Box)
            require(x == p1.x || x == p2.x || y == p1.y || y == p2.y, "a box sets only its edges");
    });
    const bool solid = style.value_or(solid_style) == solid_style;
    if (kind != LineKind::FilledBox && solid && !clipped) {
        require(screen.read_pixel(p1.x, p1.y) == c && screen.read_pixel(p2.x, p2.y) == c,
            "a solid line or box on the screen sets its end points");
    }
    if (kind == LineKind::Line && solid) {
        for (const ScreenPoint p : { p1, p2 }) {
            require(!Screen::point_on_screen(p.x, p.y) || screen.read_pixel(p.x, p.y) == c,
                "a solid line sets each end that lies on the screen, wherever the other end is");
        }
    }
    if (kind == LineKind::FilledBox && solid) {
        for (int y = std::max(top, 0); y <= std::min(bottom, screen_height - 1); ++y) {
            for (int x = std::max(left, 0); x <= std::min(right, screen_width - 1); ++x)
                require(screen.read_pixel(x, y) == c, "a solid filled box sets every pixel inside");
        }
    }
}

void circle_call(Screen& screen, FuzzInput& input)
{
    const PointArg centre = point_from(input);
    const SingleReal radius = input.real();
    const OptionalInt colour = input.optional_integer();
    const OptionalReal start = input.optional_real();
    const OptionalReal end = input.optional_real();
    const OptionalReal aspect = input.optional_real();

    const Pixels before = pixels_of(screen);
    const ScreenPoint cursor = screen.graphics_cursor();
    std::uint64_t allocations = 0;
    const std::optional<ErrorNumber> failure = failure_of([&] {
        allocations
            = testing::allocations_during([&] { draw_circle(screen, centre, radius, colour, start, end, aspect); });
    });

    if (!screen.is_graphics()) {
        require(failure == ErrorNumber::IllegalFunctionCall, "an ellipse in text mode is error 5");
        require_unchanged(screen, before, cursor, "an ellipse in text mode changes nothing");
        return;
    }
    if (!point_fits(centre)) {
        require(failure == ErrorNumber::Overflow, "an ellipse centre out of the 16-bit range is error 6");
        require_unchanged(screen, before, cursor, "an ellipse whose centre fails draws nothing");
        return;
    }
    const ScreenPoint c = converted(centre, cursor);
    // The radius is the x radius of a flat ellipse and the y radius of a tall one.
    const SingleReal ratio = aspect.value_or(aspect_five_sixths);
    auto a = static_cast<double>(radius);
    auto b = static_cast<double>(radius);
    if (ratio < 1.0F)
        b *= static_cast<double>(ratio);
    else
        a *= 1.0 / static_cast<double>(ratio);
    if (!fits(a) || !fits(b)) {
        require(failure == ErrorNumber::Overflow, "an ellipse radius out of the 16-bit range is error 6");
        require_unchanged(screen, before, c, "an ellipse whose radius fails draws nothing");
        return;
    }
    // The ends of an arc are placed start first with the radii as integers;
    // an offset that does not fit 16 bits (a radius of -32768 turned
    // round) is an overflow too, after the start's end line is drawn.
    const auto offset_fits = [&](SingleReal theta) {
        const double angle = std::isfinite(theta) ? std::abs(static_cast<double>(theta)) : 0.0;
        return fits(std::cos(angle) * nearest16(a)) && fits(std::sin(angle) * nearest16(b));
    };
    const bool arc = start && end;
    if (arc && !offset_fits(*start)) {
        require(failure == ErrorNumber::Overflow, "an arc end out of the 16-bit range is error 6");
        require_unchanged(screen, before, c, "an arc whose start fails draws nothing");
        return;
    }
    const bool end_fails = arc && !offset_fits(*end);
    if (end_fails)
        require(failure == ErrorNumber::Overflow, "an arc end out of the 16-bit range is error 6");
    else
        require(!failure, "an ellipse whose centre, radii and ends fit does not fail, whatever its angles");
    if (!failure)
        require_no_allocation(allocations, "a drawing operation allocates nothing");
    require(screen.graphics_cursor() == c, "an ellipse leaves the cursor at its centre");

    const ColourIndex ink = colour ? colour_from(*colour) : ColourIndex { 3 };
    // A zero radius is walked as 1; the end lines reach at most the radii.
    const int reach_x = std::max(std::abs(static_cast<int>(nearest16(a))), 1);
    const int reach_y = std::max(std::abs(static_cast<int>(nearest16(b))), 1);
    // Offsets are added in 16 bits; an end line of a huge radius may wrap
    // onto the screen from far outside it. And the walk's 32-bit terms wrap
    // once the larger radius passes about 1,000 (sooner the more the two
    // differ), when it may leave the ellipse.
    const bool may_wrap = c.x - reach_x < -32768 || c.x + reach_x > 32767 || c.y - reach_y < -32768
        || c.y + reach_y > 32767 || std::max(reach_x, reach_y) > max_unwrapped_radius;
    for_changed_pixels(before, screen, [&](int x, int y) {
        require(screen.read_pixel(x, y) == ink, "an ellipse sets pixels to its colour");
        require(may_wrap || (std::abs(x - c.x) <= reach_x + 1 && std::abs(y - c.y) <= reach_y + 1),
            "an ellipse, arc or end line stays within the radii");
    });
}

void fill_call(Screen& screen, FuzzInput& input)
{
    const PointArg start = point_from(input);
    const OptionalInt fill = input.optional_integer();
    const OptionalInt border = input.optional_integer();

    const Pixels before = pixels_of(screen);
    const ScreenPoint cursor = screen.graphics_cursor();
    std::uint64_t allocations = 0;
    const std::optional<ErrorNumber> failure = failure_of(
        [&] { allocations = testing::allocations_during([&] { flood_fill(screen, start, fill, border); }); });

    if (!screen.is_graphics()) {
        require(failure == ErrorNumber::IllegalFunctionCall, "a fill in text mode is error 5");
        require_unchanged(screen, before, cursor, "a fill in text mode changes nothing");
        return;
    }
    if (!point_fits(start)) {
        require(failure == ErrorNumber::Overflow, "a fill start out of the 16-bit range is error 6");
        require_unchanged(screen, before, cursor, "a fill whose start fails paints nothing");
        return;
    }
    const ScreenPoint s = converted(start, cursor);
    require(screen.graphics_cursor() == s, "a fill leaves the cursor at its start");
    if (!Screen::point_on_screen(s.x, s.y)) {
        require(!failure && pixels_of(screen) == before, "a fill from off the screen paints nothing");
        return;
    }
    const ColourIndex f = fill ? colour_from(*fill) : screen.fill_colour();
    const ColourIndex b = border ? colour_from(*border) : screen.fill_colour();

    testing::FakeMachine platform;
    auto expected = std::make_unique<Screen>(platform);
    expected->set_screen_mode(1, 0);
    std::copy(before.begin(), before.end(), expected->row_bytes(0));
    const bool overflow = testing::reference_fill(*expected, s.x, s.y, f, b, seed_stack_capacity);

    require(failure == (overflow ? std::optional(ErrorNumber::OutOfMemory) : std::nullopt),
        "a fill is error 7 exactly when it drops seeds");
    if (!failure)
        require_no_allocation(allocations, "a drawing operation allocates nothing");
    require(pixels_of(screen) == pixels_of(*expected), "a fill paints exactly what the fill rules paint");
    for_changed_pixels(before, screen, [&](int x, int y) {
        require(pixel_in(before, x, y) != b, "a fill never changes a pixel of the border colour");
        require(screen.read_pixel(x, y) == f, "a fill paints in the fill colour");
    });
}

} // namespace

} // namespace ormit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ormit;
    fuzz::FuzzInput input({ data, size });
    testing::FakeMachine platform;
    auto screen = std::make_unique<Screen>(platform);
    const bool text_mode = input.flag();
    if (!text_mode) {
        screen->set_screen_mode(1, 0);
        fuzz::lay_picture(*screen, input);
    }
    for (int call = 0; call < fuzz::max_calls && !input.empty(); ++call) {
        switch (input.byte() % 3) {
        case 0: fuzz::line_call(*screen, input); break;
        case 1: fuzz::circle_call(*screen, input); break;
        default: fuzz::fill_call(*screen, input); break;
        }
    }
    return 0;
}
