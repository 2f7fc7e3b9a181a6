#include "draw/fill.hpp"

#include "support/fake_machine.hpp"
#include "support/fill_reference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace ormit {
namespace {

using testing::GraphicsFixture;
using testing::reference_fill;

using Pixels = testing::ScreenBytes;
using testing::snapshot;

// Reads a colour from a saved copy, for when the screen itself has already been painted. A byte
// holds four pixels of two bits, the leftmost in the highest bits: x = 5 is in byte 1 of its row,
// shifted right by 6 - 2 x 1 = 4.
ColourIndex pixel_of(const Pixels& pixels, int x, int y)
{
    return static_cast<ColourIndex>(
        (pixels[static_cast<std::size_t>(y * bytes_per_row + x / 4)] >> (6 - 2 * (x % 4))) & 3);
}

// Draws a closed box with all four edges inclusive. Corners are painted by both the row and the
// column, which does no harm as the colour is the same. A fill that moves only sideways, up and
// down cannot slip through.
void outline(Screen& screen, int x0, int y0, int x1, int y1, ColourIndex colour)
{
    screen.fill_span(y0, x0, x1, colour);
    screen.fill_span(y1, x0, x1, colour);
    for (int y = y0; y <= y1; ++y) {
        screen.plot_pixel(x0, y, colour);
        screen.plot_pixel(x1, y, colour);
    }
}

using testing::error_of;

// Every pixel of the screen against a rule for the expected colour.
template<typename Expected> void expect_screen(const Screen& screen, Expected expected)
{
    // Every mismatch is counted but only the first five are reported, so a badly wrong picture
    // does not flood the log with up to 64000 messages.
    int wrong = 0;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            if (screen.read_pixel(x, y) != expected(x, y) && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << int { screen.read_pixel(x, y) }
                              << ", expected " << int { expected(x, y) };
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(FloodFillTest, StartOnBorderOrOffScreenPaintsNothingAndMovesCursor)
{
    GraphicsFixture f;
    outline(f.screen, 10, 10, 50, 50, 2);
    const Pixels before = snapshot(f.screen);

    // The start lies on the left wall of the box. The cursor moves there although nothing is
    // painted, and the same goes for a start off the screen.
    flood_fill(f.screen, at(10, 30), 1, 2);
    EXPECT_EQ(snapshot(f.screen), before);
    EXPECT_EQ(f.screen.graphics_cursor(), (ScreenPoint { 10, 30 }));

    flood_fill(f.screen, at(400, 100), 1, 2);
    EXPECT_EQ(snapshot(f.screen), before);
    EXPECT_EQ(f.screen.graphics_cursor(), (ScreenPoint { 400, 100 }));

    flood_fill(f.screen, at(0, -1), 1, 2);
    EXPECT_EQ(snapshot(f.screen), before);
}

TEST(FloodFillTest, FailsInTextModeAndOnCoordinatesOutsideSixteenBits)
{
    testing::FakeMachine machine;
    Screen screen { machine };
    EXPECT_EQ(error_of([&] { flood_fill(screen, at(10, 10), 1, 2); }), ErrorNumber::IllegalFunctionCall);

    GraphicsFixture f;
    // 32768 is the first value past the signed 16-bit range, so this fails, while 400 and -1 in
    // the test above are merely off the screen.
    EXPECT_EQ(error_of([&] { flood_fill(f.screen, at(32768.0F, 10), 1, 2); }), ErrorNumber::Overflow);
}

TEST(FloodFillTest, StartIsRelativeToTheCursorWhenAskedFor)
{
    GraphicsFixture f;
    outline(f.screen, 150, 90, 170, 110, 2);
    f.screen.set_graphics_cursor(ScreenPoint { 150, 90 });
    // The offset is added to the cursor at (150, 90), which gives (155, 95) inside the box.
    flood_fill(f.screen, step(5, 5), 1, 2);
    EXPECT_EQ(f.screen.graphics_cursor(), (ScreenPoint { 155, 95 }));
    // This is the last pixel inside the lower right corner, and the next one checked is just
    // outside the left wall.
    EXPECT_EQ(f.screen.read_pixel(169, 109), 1);
    EXPECT_EQ(f.screen.read_pixel(149, 100), 0);
}

// A box of colour 2 crossed inside by a line of colour 1 at y = 30: pixels of
// the fill colour on a neighbouring row open no stretch, so fill colour 1
// stops at the line, while fill colour 3 paints through it.
TEST(FloodFillTest, CrossedBoxStopsAtALineOfTheFillColourOnly)
{
    struct Case {
        int fill;
        int last_row_painted;
    };
    // The line spans the box from wall to wall, so there is no way round it. With fill colour 1
    // the rows 31 to 49 keep colour 0; with 3 the line is painted over and the fill reaches row
    // 49.
    for (const Case c : { Case { 1, 29 }, Case { 3, 49 } }) {
        SCOPED_TRACE(c.fill);
        GraphicsFixture f;
        outline(f.screen, 10, 10, 50, 50, 2);
        f.screen.fill_span(30, 11, 49, 1);
        flood_fill(f.screen, at(30, 20), c.fill, 2);
        expect_screen(f.screen, [&](int x, int y) -> ColourIndex {
            const bool on_box
                = (x == 10 || x == 50) ? (y >= 10 && y <= 50) : (x > 10 && x < 50 && (y == 10 || y == 50));
            if (on_box)
                return 2;
            const bool inside = x > 10 && x < 50 && y > 10 && y < 50;
            if (inside && y <= c.last_row_painted)
                return static_cast<ColourIndex>(c.fill);
            // Only reached for pixels the fill leaves alone. With fill colour 1 this keeps row 30
            // at its own colour 1, and the rest of the screen is 0.
            return inside && y == 30 ? 1 : 0;
        });
    }
}

TEST(FloodFillTest, OmittedColoursAreTheFillColourEvenWhenOnlyTheFillIsGiven)
{
    GraphicsFixture f;
    outline(f.screen, 10, 10, 60, 60, 3);
    outline(f.screen, 20, 20, 40, 40, 1);
    // The fill leaves the inner box sideways: a run goes on along its row through pixels of the
    // fill colour and stops only at the border colour. Going up or down would not do, since a row
    // stretch of fill colour alone opens nothing.
    flood_fill(f.screen, at(30, 30), 1);
    // The border is 3: the colour-1 box is no wall, the fill reaches the outer box.
    EXPECT_EQ(f.screen.read_pixel(15, 15), 1);
    EXPECT_EQ(f.screen.read_pixel(59, 59), 1);
    EXPECT_EQ(f.screen.read_pixel(9, 9), 0);
    EXPECT_EQ(f.screen.read_pixel(10, 10), 3);

    GraphicsFixture g;
    outline(g.screen, 10, 10, 60, 60, 3);
    // With both colours omitted, fill and border are 3, so the area up to the box takes the colour
    // of the box.
    flood_fill(g.screen, at(30, 30));
    EXPECT_EQ(g.screen.read_pixel(11, 11), 3);
    EXPECT_EQ(g.screen.read_pixel(61, 61), 0);
}

// Fill colour equal to border colour: everything reachable inside the border
// takes its colour, other colours included.
TEST(FloodFillTest, FillColourEqualToBorderPaintsTheWholeEnclosedArea)
{
    GraphicsFixture f;
    outline(f.screen, 90, 0, 140, 30, 3);
    // These rows and single pixels in colours 1 and 2 are neither border nor wall, so they must
    // vanish under colour 3. The fill starts on one of them, at (100, 10).
    f.screen.fill_span(12, 95, 120, 1);
    f.screen.fill_span(20, 100, 139, 2);
    f.screen.plot_pixel(100, 10, 1);
    f.screen.plot_pixel(100, 26, 2);
    flood_fill(f.screen, at(100, 10), 3, 3);
    expect_screen(f.screen, [](int x, int y) -> ColourIndex { return x >= 90 && x <= 140 && y <= 30 ? 3 : 0; });
}

// Row 100 is open from edge to edge; row 101 has a gap at every odd x between
// border pixels, and rows 99 and 102 are border. 160 seeds are wanted: the
// fill keeps as many as its store holds and paints those gaps, the rest stay.
TEST(FloodFillTest, DroppedSeedsEndTheRowAndTheFillGoesOnThenErrorSeven)
{
    // The second capacity shows that the limit follows the argument and is not fixed to the
    // default store.
    for (const std::size_t capacity : { seed_stack_capacity, std::size_t { 108 } }) {
        SCOPED_TRACE(capacity);
        GraphicsFixture f;
        f.screen.fill_span(99, 0, 319, 2);
        f.screen.fill_span(102, 0, 319, 2);
        for (int x = 0; x < 320; x += 2)
            f.screen.plot_pixel(x, 101, 2);
        // Gaps lie at x = 1, 3, 5 and so on, so the n-th is at 2n - 1. Seeds are kept from the
        // left, one for each gap: a capacity of 108 paints gaps up to x = 215.
        const int last_gap_painted = 2 * static_cast<int>(capacity) - 1;

        // True reports that seeds were dropped. Row 100 is still painted in full, because losing
        // seeds costs only the gaps they stood for.
        EXPECT_TRUE(fill_area(f.screen, 5, 100, 1, 2, capacity));
        expect_screen(f.screen, [&](int x, int y) -> ColourIndex {
            if (y == 99 || y == 102 || (y == 101 && x % 2 == 0))
                return 2;
            if (y == 100 || (y == 101 && x <= last_gap_painted))
                return 1;
            return 0;
        });
    }

    GraphicsFixture f;
    f.screen.fill_span(99, 0, 319, 2);
    f.screen.fill_span(102, 0, 319, 2);
    for (int x = 0; x < 320; x += 2)
        f.screen.plot_pixel(x, 101, 2);
    // Through flood_fill the same loss becomes an error, raised after the painting. The pixels and
    // the cursor therefore show the finished work: the gap at 217 is the 109th and the last one
    // painted.
    EXPECT_EQ(error_of([&] { flood_fill(f.screen, at(5, 100), 1, 2); }), ErrorNumber::OutOfMemory);
    EXPECT_EQ(f.screen.read_pixel(217, 101), 1);
    EXPECT_EQ(f.screen.read_pixel(219, 101), 0);
    EXPECT_EQ(f.screen.graphics_cursor(), (ScreenPoint { 5, 100 }));
}

TEST(FloodFillTest, EdgeCorridorsAndEdgeToEdgeStrips)
{
    struct Case {
        const char* name;
        int wall_x;
        int start_x;
    };
    // The wall leaves a corridor one pixel wide along the edge of the screen. A run that did not
    // stop at the end of its row would go on in the row above or below, on the far side of the
    // wall.
    for (const Case c : { Case { "left", 1, 0 }, Case { "right", 318, 319 } }) {
        SCOPED_TRACE(c.name);
        GraphicsFixture f;
        for (int y = 0; y < 200; ++y)
            f.screen.plot_pixel(c.wall_x, y, 2);
        flood_fill(f.screen, at(static_cast<SingleReal>(c.start_x), 100), 1, 2);
        expect_screen(f.screen, [&](int x, int) -> ColourIndex { return x == c.wall_x ? 2 : x == c.start_x ? 1 : 0; });
    }

    // The strip of rows 191 to 199 touches the left, right and bottom edges and has only row 190
    // as its border, so runs have to stop at the screen's own limits.
    GraphicsFixture f;
    f.screen.fill_span(190, 0, 319, 1);
    flood_fill(f.screen, at(22, 192), 1, 1);
    expect_screen(f.screen, [](int, int y) -> ColourIndex { return y >= 190 ? 1 : 0; });
}

TEST(FloodFillTest, BorderColourZeroStopsTheFillLikeAnyOther)
{
    GraphicsFixture f;
    // The block is the open area and the empty screen around it is the border. Its sides, 37 = 4 x
    // 9 + 1 and 70 = 4 x 17 + 2, fall inside a byte, so the bytes there hold both border pixels
    // and pixels to paint.
    for (int y = 40; y <= 60; ++y)
        f.screen.fill_span(y, 37, 70, 2);
    flood_fill(f.screen, at(37, 40), 1, 0);
    expect_screen(
        f.screen, [](int x, int y) -> ColourIndex { return x >= 37 && x <= 70 && y >= 40 && y <= 60 ? 1 : 0; });
}

// A screen of random pixels, mostly of one colour so that areas are large.
void scatter(Screen& screen, std::mt19937& random, ColourIndex ground)
{
    std::uniform_int_distribution<int> colour(0, 3);
    std::uniform_int_distribution<int> percent(0, 99);
    // The chance in percent that a pixel gets a random colour instead of the ground. It is drawn
    // once for a screen, so some screens are nearly plain and others broken up. The random colour
    // can be the ground colour again.
    const int density = std::uniform_int_distribution<int>(2, 40)(random);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x)
            screen.plot_pixel(x, y, percent(random) < density ? static_cast<ColourIndex>(colour(random)) : ground);
    }
}

// Fills word_wise from a random start in random colours with a seed stack of
// capacity() seeds, and a copy of it by the pixel-by-pixel rules: the two
// must paint the same, drop seeds alike and charge the same work.
struct FillTrial {
    bool dropped = false;
    std::uint64_t work = 0;
};

template<class Capacity>
FillTrial fill_both_ways(const Screen& drawn, std::mt19937& random, int trial, Capacity capacity)
{
    GraphicsFixture word_wise;
    std::copy(drawn.bytes().begin(), drawn.bytes().end(), word_wise.screen.row_bytes(0));
    GraphicsFixture pixel_wise;
    std::copy(drawn.bytes().begin(), drawn.bytes().end(), pixel_wise.screen.row_bytes(0));
    std::uniform_int_distribution<int> colour(0, 3);
    const auto f = static_cast<ColourIndex>(colour(random));
    const auto b = static_cast<ColourIndex>(colour(random));
    const int sx = std::uniform_int_distribution<int>(0, 319)(random);
    const int sy = std::uniform_int_distribution<int>(0, 199)(random);
    const std::size_t seeds = capacity();
    SCOPED_TRACE(::testing::Message() << "trial " << trial << " start (" << sx << "," << sy << ") f " << int { f }
                                      << " b " << int { b } << " capacity " << seeds);
    FillTrial result;
    result.dropped = reference_fill(pixel_wise.screen, sx, sy, f, b, seeds, &result.work);
    word_wise.screen.take_work();
    EXPECT_EQ(fill_area(word_wise.screen, sx, sy, f, b, seeds), result.dropped);
    EXPECT_EQ(word_wise.screen.take_work(), (Work { 0, result.work, 0, 0 }));
    EXPECT_EQ(snapshot(word_wise.screen), snapshot(pixel_wise.screen));
    return result;
}

TEST(FloodFillTest, MatchesThePixelByPixelRulesOnRandomScreens)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> colour(0, 3);
    std::uniform_int_distribution<std::size_t> capacity_of(1, seed_stack_capacity);
    int overflows = 0;
    for (int trial = 0; trial < 300; ++trial) {
        GraphicsFixture drawn;
        scatter(drawn.screen, random, static_cast<ColourIndex>(colour(random)));
        const FillTrial filled = fill_both_ways(
            drawn.screen, random, trial, [&] { return trial % 2 == 0 ? seed_stack_capacity : capacity_of(random); });
        overflows += filled.dropped ? 1 : 0;
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(overflows, 10); // the cases include dropped seeds
}

// Screens of large areas: bands of whole rows, boxes and a few stray pixels
// in random colours, so that runs follow each other over many rows with the
// same extent, whole rows among them, and end at every kind of row. The fill
// must paint what the rules paint and charge the bytes its runs touch.
TEST(FloodFillTest, MatchesThePixelByPixelRulesOnScreensOfLargeAreas)
{
    std::mt19937 random(5150);
    std::uniform_int_distribution<int> colour(0, 3);
    std::uniform_int_distribution<int> x_of(0, 319);
    std::uniform_int_distribution<int> y_of(0, 199);
    std::uniform_int_distribution<int> count(0, 6);
    std::uniform_int_distribution<std::size_t> capacity_of(1, 4);
    const auto draw_areas = [&](Screen& screen) {
        screen.fill_rect(0, 0, 319, 199, static_cast<ColourIndex>(colour(random)));
        for (int band = count(random); band > 0; --band) {
            const int y0 = y_of(random);
            const int y1 = std::uniform_int_distribution<int>(y0, std::min(199, y0 + 60))(random);
            screen.fill_rect(0, y0, 319, y1, static_cast<ColourIndex>(colour(random)));
        }
        for (int box = count(random); box > 0; --box) {
            const int x0 = x_of(random);
            const int y0 = y_of(random);
            const int x1 = std::uniform_int_distribution<int>(x0, 319)(random);
            const int y1 = std::uniform_int_distribution<int>(y0, 199)(random);
            screen.fill_rect(x0, y0, x1, y1, static_cast<ColourIndex>(colour(random)));
            if (count(random) < 3)
                outline(screen, x0, y0, x1, y1, static_cast<ColourIndex>(colour(random)));
        }
        for (int stray = count(random) * count(random); stray > 0; --stray)
            screen.plot_pixel(x_of(random), y_of(random), static_cast<ColourIndex>(colour(random)));
    };
    int whole_screens = 0;
    for (int trial = 0; trial < 600; ++trial) {
        GraphicsFixture drawn;
        draw_areas(drawn.screen);
        const FillTrial filled = fill_both_ways(
            drawn.screen, random, trial, [&] { return trial % 3 == 0 ? capacity_of(random) : seed_stack_capacity; });
        whole_screens += filled.work >= 320 * 200 ? 1 : 0;
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(whole_screens, 10); // the cases include fills of every row, edge to edge
}

// A closed border of colour b around a random rectangle with random content:
// nothing outside the border changes, whatever the colours.
TEST(FloodFillTest, NeverPaintsPastAClosedBorder)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> colour(0, 3);
    for (int trial = 0; trial < 200; ++trial) {
        GraphicsFixture f;
        scatter(f.screen, random, static_cast<ColourIndex>(colour(random)));
        const int x0 = std::uniform_int_distribution<int>(0, 300)(random);
        const int y0 = std::uniform_int_distribution<int>(0, 180)(random);
        // A distance of at least 2 leaves one column inside the box. Without it the range x0 + 1
        // to x1 - 1 for the start would be empty, which the distribution does not allow. The rows
        // are chosen in the same way.
        const int x1 = std::uniform_int_distribution<int>(x0 + 2, 319)(random);
        const int y1 = std::uniform_int_distribution<int>(y0 + 2, 199)(random);
        const auto b = static_cast<ColourIndex>(colour(random));
        const auto fill = static_cast<ColourIndex>(colour(random));
        outline(f.screen, x0, y0, x1, y1, b);
        // Taken after the border is drawn, so that the border pixels count among those that must
        // not change.
        const Pixels before = snapshot(f.screen);
        const int sx = std::uniform_int_distribution<int>(x0 + 1, x1 - 1)(random);
        const int sy = std::uniform_int_distribution<int>(y0 + 1, y1 - 1)(random);
        // The result is ignored: dropped seeds can leave pixels inside unpainted, but that has no
        // bearing on what lies outside. A start on a pixel of the border colour paints nothing and
        // passes as well.
        fill_area(f.screen, sx, sy, fill, b);
        for (int y = 0; y < screen_height; ++y) {
            for (int x = 0; x < screen_width; ++x) {
                // Only the inside is skipped. All four inequalities are strict, so the walls are
                // compared too.
                if (x > x0 && x < x1 && y > y0 && y < y1)
                    continue;
                ASSERT_EQ(f.screen.read_pixel(x, y), pixel_of(before, x, y))
                    << "trial " << trial << " pixel (" << x << "," << y << ")";
            }
        }
    }
}

// With f equal to b and room for every seed, the painted area is exactly the
// set reachable from the start by horizontal and vertical steps.
TEST(FloodFillTest, FillColourEqualToBorderPaintsExactlyTheConnectedArea)
{
    std::mt19937 random(99);
    for (int trial = 0; trial < 100; ++trial) {
        GraphicsFixture f;
        const auto b = static_cast<ColourIndex>(trial % 4);
        // The ground is the colour after b, modulo 4, and so never equals it. With ground pixels
        // in the majority the areas are large: in trial 3 the border is 3 and the ground 0.
        const auto ground = static_cast<ColourIndex>((trial + 1) % 4);
        scatter(f.screen, random, ground);
        const Pixels before = snapshot(f.screen);
        const int sx = std::uniform_int_distribution<int>(0, 319)(random);
        const int sy = std::uniform_int_distribution<int>(0, 199)(random);
        std::vector<bool> reached(static_cast<std::size_t>(screen_width * screen_height), false);
        std::vector<std::pair<int, int>> pending;
        // A start on the border colour leaves the search empty, and the screen is then expected to
        // stay as it was.
        if (pixel_of(before, sx, sy) != b)
            pending.emplace_back(sx, sy);
        while (!pending.empty()) {
            // The pair is copied, not bound by reference, because pop_back destroys the element
            // and the insert below may move the whole vector.
            const auto [x, y] = pending.back();
            pending.pop_back();
            // Positions are queued unchecked, so the bounds test has to come before pixel_of and
            // before the index is formed. The search reads the snapshot and thus does not depend
            // on the fill under test.
            if (!Screen::point_on_screen(x, y) || pixel_of(before, x, y) == b)
                continue;
            const auto index = static_cast<std::size_t>(y * screen_width + x);
            if (reached[index])
                continue;
            reached[index] = true;
            pending.insert(pending.end(), { { x + 1, y }, { x - 1, y }, { x, y + 1 }, { x, y - 1 } });
        }
        if (fill_area(f.screen, sx, sy, b, b))
            continue; // dropped seeds leave gaps; the random cases above cover them
        // Reached pixels must have b, which is fill and border colour in one, and every other
        // pixel its old colour. This shows both that nothing is left out and that nothing beyond
        // the area is touched.
        expect_screen(f.screen, [&](int x, int y) {
            return reached[static_cast<std::size_t>(y * screen_width + x)] ? b : pixel_of(before, x, y);
        });
    }
}

} // namespace
} // namespace ormit
