/*
 * Tests line drawing at three levels: tracing between points on the screen, clipping endpoints to
 * the screen, and the full draw call with cursor, colour, style and box handling. Most cases draw
 * on a fresh screen, collect the lit pixels and compare them with a list built by small run
 * helpers. Random cases check properties instead, such as symmetry, distance from the true line
 * and whether an endpoint was set. Expected lists that are not built in screen order go through
 * the sorting helper first, because the comparison depends on order.
 */
#include "draw/line.hpp"

#include "support/fake_machine.hpp"
#include "support/pixel_set.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace ormit {
namespace {

using testing::GraphicsFixture;
using testing::lit_pixels;
using testing::Pixel;
using testing::Pixels;
using testing::sorted;

// All sixteen style bits set, so no position along the line is skipped.
constexpr std::uint16_t solid = 0xFFFF;

// Both ends are included, and x0 must not exceed x1: a reversed pair yields an empty list.
Pixels row_run(int y, int x0, int x1)
{
    Pixels pixels;
    for (int x = x0; x <= x1; ++x)
        pixels.push_back(Pixel { x, y });
    return pixels;
}

Pixels column_run(int x, int y0, int y1)
{
    Pixels pixels;
    for (int y = y0; y <= y1; ++y)
        pixels.push_back(Pixel { x, y });
    return sorted(pixels);
}

// Calls the tracer directly, with no clipping in between, so the endpoints must lie on the screen.
// Each call has its own screen, which keeps pixels of one case out of the next.
Pixels traced(int x1, int y1, int x2, int y2, std::uint16_t style = solid)
{
    GraphicsFixture f;
    trace_line(f.screen, x1, y1, x2, y2, 1, style);
    return lit_pixels(f.screen);
}

struct TraceCase {
    const char* why;
    int x1, y1, x2, y2;
    std::uint16_t style;
    Pixels expected;
};

TEST(TraceLineTest, SetsTheBresenhamPixelsWithTiesGoingDiagonal)
{
    // In the usual Bresenham form e starts at 2 * dy - dx, and e >= 0 steps diagonally. For
    // (0,0)-(4,2) it starts at 0, so the first step goes to (1,1); e then drops to -4, giving the
    // flat step to (2,1). Style bits are used from bit 15 down, one per position. Rows count from
    // the smaller x, but verticals from the second endpoint, so 0xFF00 lights y = 8 to 15 or y = 0
    // to 7 depending on the order given.
    const TraceCase cases[] = {
        { "x-major, shallow", 0, 0, 5, 2, solid, { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 1 }, { 4, 2 }, { 5, 2 } } },
        { "x-major, e = 0 steps diagonally", 0, 0, 4, 2, solid, { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 2 }, { 4, 2 } } },
        { "rising, given right to left", 5, 0, 0, 2, solid,
            { { 0, 2 }, { 1, 2 }, { 2, 1 }, { 3, 1 }, { 4, 0 }, { 5, 0 } } },
        { "rising, given left to right", 0, 2, 5, 0, solid,
            { { 0, 2 }, { 1, 2 }, { 2, 1 }, { 3, 1 }, { 4, 0 }, { 5, 0 } } },
        { "y-major", 0, 0, 2, 6, solid, { { 0, 0 }, { 0, 1 }, { 1, 2 }, { 1, 3 }, { 1, 4 }, { 2, 5 }, { 2, 6 } } },
        { "a point is one pixel", 7, 9, 7, 9, solid, { { 7, 9 } } },
        { "a point under a style whose bit 15 is 0", 7, 9, 7, 9, 0x7FFF, {} },
        { "style read from bit 15", 0, 0, 15, 0, 0xFF00, row_run(0, 0, 7) },
        { "style starts at the smaller x", 15, 0, 0, 0, 0xFF00, row_run(0, 0, 7) },
        { "style repeats every 16 positions", 0, 0, 20, 0, 0x8000, { { 0, 0 }, { 16, 0 } } },
        { "vertical line starts at its second endpoint", 10, 0, 10, 15, 0xFF00, column_run(10, 8, 15) },
        { "vertical line given bottom first", 10, 15, 10, 0, 0xFF00, column_run(10, 0, 7) },
    };
    for (const TraceCase& c : cases)
        EXPECT_EQ(traced(c.x1, c.y1, c.x2, c.y2, c.style), sorted(c.expected)) << c.why;
}

TEST(TraceLineTest, EveryLineHasOnePixelPerMajorStepWhicheverEndComesFirst)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> any_x(0, screen_width - 1);
    std::uniform_int_distribution<int> any_y(0, screen_height - 1);
    for (int i = 0; i < 300; ++i) {
        const int x1 = any_x(random);
        const int y1 = any_y(random);
        const int x2 = any_x(random);
        const int y2 = any_y(random);
        const Pixels forward = traced(x1, y1, x2, y2);
        // Holds for a solid style. With a pattern, a vertical line would differ, since its style
        // starts at the second endpoint.
        ASSERT_EQ(forward, traced(x2, y2, x1, y1)) << x1 << ',' << y1 << " - " << x2 << ',' << y2;
        const int dx = std::abs(x2 - x1);
        const int dy = std::abs(y2 - y1);
        ASSERT_EQ(forward.size(), static_cast<std::size_t>(std::max(dx, dy) + 1));
        // Each pixel lies within half a pixel of the true line, across the minor axis.
        for (const Pixel p : forward) {
            // The deviation is measured in y for flat lines and in x for steep ones. A single
            // point has dx = dy = 0 and needs its own branch to avoid dividing zero by zero.
            const double offset = dx >= dy
                ? (dx == 0 ? 0.0 : y1 + static_cast<double>(y2 - y1) * (p.x - x1) / (x2 - x1) - p.y)
                : x1 + static_cast<double>(x2 - x1) * (p.y - y1) / (y2 - y1) - p.x;
            // Exactly 0.5 has to pass, because ties go diagonally: on (0,0)-(4,2) the true y at x
            // = 1 is 0.5 and the pixel set is (1,1).
            ASSERT_LE(std::fabs(offset), 0.5) << p;
        }
    }
}

TEST(TraceLineTest, SolidRowsWrittenByteWiseMatchPixelByPixel)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> any_x(0, screen_width - 1);
    std::uniform_int_distribution<int> any_colour(0, 3);
    for (int i = 0; i < 200; ++i) {
        GraphicsFixture byte_wise;
        GraphicsFixture by_pixel;
        const int y = i % screen_height;
        // A random background makes damage to neighbours visible. For a run starting at x = 5,
        // pixel 4 shares the first byte and must keep its colour.
        for (int x = 0; x < screen_width; ++x) {
            const auto background = colour_from(any_colour(random));
            byte_wise.screen.plot_pixel(x, y, background);
            by_pixel.screen.plot_pixel(x, y, background);
        }
        const int x1 = any_x(random);
        const int x2 = any_x(random);
        const auto colour = colour_from(any_colour(random));
        trace_line(byte_wise.screen, x1, y, x2, y, colour, solid);
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
            by_pixel.screen.plot_pixel(x, y, colour);
        // Compares all of screen memory, so writes into other rows are caught as well.
        ASSERT_TRUE(std::equal(
            byte_wise.screen.bytes().begin(), byte_wise.screen.bytes().end(), by_pixel.screen.bytes().begin()))
            << "row " << y << " from " << x1 << " to " << x2;
    }
}

struct ClipCase {
    const char* why;
    int x1, y1, x2, y2;
    ClippedLine expected;
};

// A visible result keeps the caller's endpoint order, and a rejected line comes back with its
// coordinates unchanged.
TEST(ClipLineTest, CutsLinesToTheScreenKeepingTheEndpointOrder)
{
    // Worked example for (-50,-50)-(400,300), slope 350/450: y = 0 is reached at x = 14.3 and y =
    // 199 at x = 270.1, giving (14,0) and (270,199). The line from (-5,250) needs two cuts at one
    // end: at x = 0 it is still at y = 240.9, so it is cut again at y = 199, where x is 23.
    const ClipCase cases[] = {
        { "on the screen: unchanged", 3, 4, 300, 190, { true, 3, 4, 300, 190 } },
        { "one end past the right edge", 0, 190, 320, 190, { true, 0, 190, 319, 190 } },
        { "left edge", -10, 0, 10, 20, { true, 0, 10, 10, 20 } },
        { "both ends off, across the screen", -50, -50, 400, 300, { true, 14, 0, 270, 199 } },
        { "the same reversed", 400, 300, -50, -50, { true, 270, 199, 14, 0 } },
        { "below and left, then the bottom edge", -5, 250, 50, 150, { true, 23, 199, 50, 150 } },
        { "top edge, x rounded to nearest", 10, -13, 20, 10, { true, 16, 0, 20, 10 } },
        { "vertical: y is clamped", 100, 300, 100, 100, { true, 100, 199, 100, 100 } },
        { "vertical through the whole screen", 5, -7, 5, 900, { true, 5, 0, 5, 199 } },
        { "wholly right of the screen", 330, 10, 400, 20, { false, 330, 10, 400, 20 } },
        { "misses the top left corner", -20, 5, 5, -20, { false, -20, 5, 5, -20 } },
        { "vertical left of the screen", -1, 0, -1, 100, { false, -1, 0, -1, 100 } },
        { "extreme coordinates", -32768, -32768, 32767, 32767, { true, 0, 0, 199, 199 } },
    };
    for (const ClipCase& c : cases)
        EXPECT_EQ(clip_line(c.x1, c.y1, c.x2, c.y2), c.expected) << c.why;
}

TEST(ClipLineTest, ClippedEndsLieOnTheScreenAndOnTheLine)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> far(-2000, 2000);
    int visible = 0;
    for (int i = 0; i < 2000; ++i) {
        const int x1 = far(random);
        const int y1 = far(random);
        const int x2 = far(random);
        const int y2 = far(random);
        const ClippedLine clipped = clip_line(x1, y1, x2, y2);
        if (!clipped.visible)
            continue;
        ++visible;
        ASSERT_TRUE(Screen::point_on_screen(clipped.x1, clipped.y1));
        ASSERT_TRUE(Screen::point_on_screen(clipped.x2, clipped.y2));
        // Each clipped end is the nearest pixel to a point of the line: along
        // x or along y it lies within half a pixel of it.
        for (const auto& [px, py] : { std::pair { clipped.x1, clipped.y1 }, std::pair { clipped.x2, clipped.y2 } }) {
            const double along_y
                = x1 == x2 ? 0.0 : std::fabs(y1 + static_cast<double>(y2 - y1) * (px - x1) / (x2 - x1) - py);
            const double along_x
                = y1 == y2 ? 0.0 : std::fabs(x1 + static_cast<double>(x2 - x1) * (py - y1) / (y2 - y1) - px);
            // The smaller distance counts because only the coordinate along the cut edge was
            // rounded. For (10,-13)-(20,10) the end (16,0) is 0.35 off in x but 0.8 off in y. The
            // small allowance covers inexact slope arithmetic.
            ASSERT_LE(std::min(along_x, along_y), 0.5 + 1e-3) << x1 << ',' << y1 << " - " << x2 << ',' << y2;
        }
    }
    // Rejected lines are skipped above, so without this a clipper that rejected everything would
    // pass.
    EXPECT_GT(visible, 100);
}

TEST(DrawLineTest, ClipsToTheScreenAndLeavesTheCursorAtTheUnclippedEnd)
{
    GraphicsFixture f;
    // The last pixel drawn is x = 319, yet the cursor takes the requested 320. A following line
    // that omits its start therefore continues from the point asked for.
    draw_line(f.screen, at(0, 190), at(320, 190), 1);
    EXPECT_EQ(lit_pixels(f.screen), row_run(190, 0, 319));
    EXPECT_EQ(f.screen.graphics_cursor(), (ScreenPoint { 320, 190 }));
}

TEST(DrawLineTest, ALineOffTheScreenDrawsNothingButMovesTheCursor)
{
    GraphicsFixture f;
    draw_line(f.screen, at(330, 10), at(400, 20), 1);
    EXPECT_TRUE(lit_pixels(f.screen).empty());
    EXPECT_EQ(f.screen.graphics_cursor(), (ScreenPoint { 400, 20 }));
}

TEST(DrawLineTest, OmittedStartIsTheCursorAndARelativeEndCountsFromTheStart)
{
    GraphicsFixture f;
    draw_line(f.screen, at(10, 10), at(20, 10), 1);
    draw_line(f.screen, std::nullopt, at(20, 15), 1); // from (20, 10)
    // The offset counts from this line's own start. Counted from the cursor, at (20, 15) after the
    // previous line, the end would be (22, 15).
    draw_line(f.screen, at(30, 30), step(2, 0), 1); // to (32, 30)
    Pixels expected = row_run(10, 10, 20);
    // Pixel (20, 10) belongs to both lines and is listed twice, so the comparison relies on
    // sorted() reducing repeats to one.
    for (const Pixel p : column_run(20, 10, 15))
        expected.push_back(p);
    for (const Pixel p : row_run(30, 30, 32))
        expected.push_back(p);
    EXPECT_EQ(lit_pixels(f.screen), sorted(expected));
    EXPECT_EQ(f.screen.graphics_cursor(), (ScreenPoint { 32, 30 }));
}

TEST(DrawLineTest, ColourIsReducedToTwoBitsAndDefaultsToThree)
{
    GraphicsFixture f;
    // Each line is a single pixel, so one read shows its colour. The low two bits count: 6 is
    // binary 110 and gives 2, while -3 ends in 01 in two's complement and gives 1.
    draw_line(f.screen, at(0, 0), at(0, 0), 6);
    draw_line(f.screen, at(1, 0), at(1, 0));
    draw_line(f.screen, at(2, 0), at(2, 0), -3);
    EXPECT_EQ(f.screen.read_pixel(0, 0), 2);
    EXPECT_EQ(f.screen.read_pixel(1, 0), 3);
    EXPECT_EQ(f.screen.read_pixel(2, 0), 1);
}

// Passes through the full draw call, so unlike traced() it accepts points off the screen. The
// colour is fixed at 1.
Pixels drawn(PointArg start, PointArg end, LineKind kind, std::uint16_t style = solid)
{
    GraphicsFixture f;
    draw_line(f.screen, start, end, 1, style, kind);
    return lit_pixels(f.screen);
}

// A slanted line from off the screen to a corner meets the screen in that
// one pixel. Its moved end comes out of the float slope and intercept a hair
// outside the corner (y = -2.98e-8 for the first case), yet the corner is drawn.
TEST(DrawLineTest, ALineEndingOnACornerSetsThatCorner)
{
    struct Case {
        PointArg outside;
        Pixel corner;
    };
    const Case cases[] = {
        { at(-3, 1), { 0, 0 } }, { at(5, -21), { 0, 0 } }, { at(5, 625), { 0, 199 } }, { at(279, 211), { 319, 199 } },
        { at(32767.4F, -32768.5F), { 0, 0 } }, // converted to (32767, -32768)
    };
    for (const Case& c : cases) {
        const PointArg corner = at(static_cast<SingleReal>(c.corner.x), static_cast<SingleReal>(c.corner.y));
        EXPECT_EQ(drawn(c.outside, corner, LineKind::Line), Pixels { c.corner }) << "to " << c.corner;
        // Drawn in both directions, because the endpoint that clipping moves is the first in one
        // order and the second in the other.
        EXPECT_EQ(drawn(corner, c.outside, LineKind::Line), Pixels { c.corner }) << "from " << c.corner;
    }
}

// Whatever the other end, a line that ends on a screen pixel sets that pixel:
// every line from up to 40 pixels around a corner to the corner, in both
// orders, and lines from anywhere in the 16-bit range to any pixel.
TEST(DrawLineTest, ALineSetsItsEndPointOnTheScreenFromWhereverItComes)
{
    // One screen serves the whole test on purpose: the colour check works only if the pixels left
    // by earlier lines are still there.
    GraphicsFixture f;
    ColourIndex colour = 1;
    // Each line draws in the colour the previous one did not, so a line
    // that misses its end leaves the pixel in the wrong colour.
    const auto check = [&](int x1, int y1, int x2, int y2, Pixel on_screen) {
        colour = colour == 1 ? ColourIndex { 2 } : ColourIndex { 1 };
        draw_line(f.screen, at(static_cast<SingleReal>(x1), static_cast<SingleReal>(y1)),
            at(static_cast<SingleReal>(x2), static_cast<SingleReal>(y2)), colour);
        // Returns the result rather than asserting, so that the caller can report the coordinates
        // of the failing line.
        return f.screen.read_pixel(on_screen.x, on_screen.y) == colour;
    };
    constexpr int reach = 40;
    for (const Pixel corner : { Pixel { 0, 0 }, Pixel { 319, 0 }, Pixel { 0, 199 }, Pixel { 319, 199 } }) {
        // The square around the corner also holds points on the screen and, at dx = dy = 0, the
        // corner itself, so unclipped and single-pixel lines are covered too.
        for (int dx = -reach; dx <= reach; ++dx) {
            for (int dy = -reach; dy <= reach; ++dy) {
                const int x = corner.x + dx;
                const int y = corner.y + dy;
                ASSERT_TRUE(check(x, y, corner.x, corner.y, corner)) << x << ',' << y << " to " << corner;
                ASSERT_TRUE(check(corner.x, corner.y, x, y, corner)) << corner << " to " << x << ',' << y;
            }
        }
    }

    std::mt19937 random(19);
    std::uniform_int_distribution<int> any_x(0, screen_width - 1);
    std::uniform_int_distribution<int> any_y(0, screen_height - 1);
    // The full range that a converted coordinate can take, so the slopes include very long lines
    // with only a short part on the screen.
    std::uniform_int_distribution<int> any_coordinate(-32768, 32767);
    for (int i = 0; i < 20000; ++i) {
        const Pixel end { any_x(random), any_y(random) };
        const int x = any_coordinate(random);
        const int y = any_coordinate(random);
        ASSERT_TRUE(check(x, y, end.x, end.y, end)) << x << ',' << y << " to " << end;
        ASSERT_TRUE(check(end.x, end.y, x, y, end)) << end << " to " << x << ',' << y;
    }
}

// The four corners appear twice, once in a row and once in a column. As above, sorted() has to
// drop the repeats.
Pixels box_outline(int left, int top, int right, int bottom)
{
    Pixels pixels = row_run(top, left, right);
    for (const Pixel p : row_run(bottom, left, right))
        pixels.push_back(p);
    for (const Pixel p : column_run(left, top, bottom))
        pixels.push_back(p);
    for (const Pixel p : column_run(right, top, bottom))
        pixels.push_back(p);
    return sorted(pixels);
}

TEST(DrawLineTest, BoxDrawsTheFourEdgesOfWhatIsOnTheScreen)
{
    EXPECT_EQ(drawn(at(10, 10), at(20, 15), LineKind::Box), box_outline(10, 10, 20, 15));
    EXPECT_EQ(drawn(at(20, 15), at(10, 10), LineKind::Box), box_outline(10, 10, 20, 15));

    // The left edge lies off the screen; the top and bottom are cut at x = 0.
    Pixels cut = row_run(10, 0, 20);
    for (const Pixel p : row_run(15, 0, 20))
        cut.push_back(p);
    for (const Pixel p : column_run(20, 10, 15))
        cut.push_back(p);
    // No edge is drawn along x = 0 in place of the one that was cut away: between the two rows, y
    // = 11 to 14, only column 20 is lit.
    EXPECT_EQ(drawn(at(-5, 10), at(20, 15), LineKind::Box), sorted(cut));
}

TEST(DrawLineTest, BoxEdgesRunInAscendingOrderForTheStyle)
{
    // 0xC000 sets the first two positions of each edge: the left end of a
    // row, the bottom end of a column (a vertical line starts at its second
    // endpoint, the larger y).
    const Pixels expected
        = sorted({ { 10, 10 }, { 11, 10 }, { 10, 20 }, { 11, 20 }, { 20, 20 }, { 20, 19 }, { 10, 20 }, { 10, 19 } });
    // The bottom row and the left column both start at (10, 20), so the eight listed pixels are
    // seven distinct ones. The box is given from its lower right corner, and the styled edges must
    // not depend on that.
    EXPECT_EQ(drawn(at(20, 20), at(10, 10), LineKind::Box, 0xC000), expected);
}

TEST(DrawLineTest, FilledBoxIsCutToTheScreen)
{
    // Built row by row from the top, each row left to right. That is already the order of
    // lit_pixels, so the result is compared unsorted.
    const auto rect = [](int left, int top, int right, int bottom) {
        Pixels pixels;
        for (int y = top; y <= bottom; ++y)
            for (const Pixel p : row_run(y, left, right))
                pixels.push_back(p);
        return pixels;
    };
    EXPECT_EQ(drawn(at(300, 190), at(330, 210), LineKind::FilledBox), rect(300, 190, 319, 199));
    EXPECT_EQ(drawn(at(5, 60), at(-10, 50), LineKind::FilledBox), rect(0, 50, 5, 60));
    EXPECT_TRUE(drawn(at(-10, -10), at(-1, 50), LineKind::FilledBox).empty());
    // Row 200 is the first below the screen, so a box starting there leaves nothing to fill.
    EXPECT_TRUE(drawn(at(10, 200), at(20, 300), LineKind::FilledBox).empty());
}

TEST(DrawLineTest, FilledBoxStartsTheStyleAfreshOnEveryRow)
{
    Pixels expected;
    for (int y = 3; y <= 5; ++y)
        for (const int x : { 10, 11, 26, 27 })
            expected.push_back(Pixel { x, y });
    // Each row is 21 pixels wide, so the two-pixel pattern shows at offsets 0 and 16, which is x =
    // 10 and 26. If the style ran on from row to row, the second row would start at position 21
    // mod 16 = 5 and its pixels would shift.
    EXPECT_EQ(drawn(at(10, 3), at(30, 5), LineKind::FilledBox, 0xC000), sorted(expected));
}

TEST(DrawLineTest, FailsInTextModeBeforeConvertingAnyPoint)
{
    testing::FakeMachine machine;
    Screen screen(machine);
    const ScreenPoint cursor = screen.graphics_cursor();
    try {
        draw_line(screen, at(1, 1), at(2, 2), 1);
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), ErrorNumber::IllegalFunctionCall);
    }
    // An unmoved cursor shows that the mode is checked before the points take effect.
    EXPECT_EQ(screen.graphics_cursor(), cursor);
}

TEST(DrawLineTest, CoordinatesOutsideSixteenBitsOverflow)
{
    for (const LineKind kind : { LineKind::Line, LineKind::Box, LineKind::FilledBox }) {
        GraphicsFixture f;
        try {
            // 32767.6 rounds to 32768, one above the largest 16-bit value, whereas the corner test
            // above uses 32767.4, which still converts.
            draw_line(f.screen, at(0, 0), at(32767.6F, 0), 1, {}, kind);
            FAIL() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), ErrorNumber::Overflow);
        }
        // The start point is valid and on the screen, so an empty screen shows that both points
        // are converted before anything is drawn, for each kind of shape.
        EXPECT_TRUE(lit_pixels(f.screen).empty());
    }
}

} // namespace
} // namespace ormit
