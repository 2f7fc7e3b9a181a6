/*
 * Pins down, pixel by pixel, how circles, ellipses and arcs are drawn. Most tests describe a
 * figure as a Circle, let drawn() paint it on a new screen and compare the sorted pixels that came
 * out with a hand-made list, an Extent or another figure. Tests that look at colours, the graphics
 * cursor, failures or several figures on one screen hold their own screen, because drawn() gives
 * back positions alone. The last tests go below draw_circle to arc_key, which orders the points of
 * an arc, and to ellipse_points, which walks a single quarter with y counted upwards.
 */
#include "draw/ellipse.hpp"

#include "support/fake_machine.hpp"
#include "support/pixel_set.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <limits>
#include <numbers>
#include <random>

namespace ormit {
namespace {

using testing::around;
using testing::GraphicsFixture;
using testing::lit_pixels;
using testing::Pixel;
using testing::Pixels;
using testing::sorted;

constexpr float pi = std::numbers::pi_v<float>;

// The arguments of one draw_circle call. An optional field left empty is passed on empty, so the
// drawing code's own default applies. Angles are in radians, and a negative one stands for its
// absolute value plus a line from that end to the centre.
struct Circle {
    PointArg centre;
    SingleReal radius;
    OptionalInt colour {};
    OptionalReal start {};
    OptionalReal end {};
    OptionalReal aspect {};
};

// Each call paints on its own fixture, so nothing from an earlier figure can show up in the
// result. Colour is not part of the result, which lets figures drawn in different colours be
// compared.
Pixels drawn(const Circle& c)
{
    GraphicsFixture f;
    draw_circle(f.screen, c.centre, c.radius, c.colour, c.start, c.end, c.aspect);
    return lit_pixels(f.screen);
}

// The bounds are inclusive: a single pixel has left equal to right and top equal to bottom.
struct Extent {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    friend constexpr bool operator==(const Extent&, const Extent&) = default;
};

Extent extent_of(const Pixels& pixels)
{
    // The start value is inside out, so the first pixel sets all four sides. An empty set comes
    // back as left 320 and right -1, which no drawn figure can match.
    Extent e { screen_width, -1, screen_height, -1 };
    for (const Pixel p : pixels)
        e = Extent { std::min(e.left, p.x), std::max(e.right, p.x), std::min(e.top, p.y), std::max(e.bottom, p.y) };
    return e;
}

// Radius 0 does not shrink to the centre pixel: it gives the same cross as radius 1, and the
// centre itself stays unlit in both.
TEST(EllipseTest, TinyCirclesAreTheFourNeighboursOfTheCentre)
{
    const Pixels cross = around(50, 60, { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } });
    EXPECT_EQ(drawn({ at(50, 60), 0, {}, {}, {}, 1.0F }), cross);
    EXPECT_EQ(drawn({ at(50, 60), 1, {}, {}, {}, 1.0F }), cross);
}

TEST(EllipseTest, TheDiscsOutlinesHaveTheirExactShape)
{
    // Aspect 0.5 gives a = 80 and b = 80 x 0.5 = 40, hence columns 130 - 80 to 130 + 80 and rows
    // 83 - 40 to 83 + 40. The 25 pixels from 118 to 142 show that the top row has no gaps.
    const Pixels outer = drawn({ at(130, 83), 80, 2, {}, {}, 0.5F });
    EXPECT_EQ(outer.size(), 356U);
    EXPECT_EQ(extent_of(outer), (Extent { 50, 210, 43, 123 }));
    Pixels top_row;
    std::copy_if(outer.begin(), outer.end(), std::back_inserter(top_row), [](Pixel p) { return p.y == 43; });
    EXPECT_EQ(extent_of(top_row), (Extent { 118, 142, 43, 43 }));
    EXPECT_EQ(top_row.size(), 25U);

    const Pixels flattest = drawn({ at(130, 83), 80, 2, {}, {}, 0.1F });
    // Here b is 8. The 159 columns between the two extremes hold two pixels each, 318 in all, and
    // the leftmost and rightmost points add one each.
    EXPECT_EQ(flattest.size(), 320U);
    EXPECT_EQ(extent_of(flattest), (Extent { 50, 210, 75, 91 }));

    // The quarter walk ends on the axis whatever b is, so rings of equal radius and centre meet in
    // these two points. The search needs the comparison by row and then column, the order in which
    // drawn() returns its pixels.
    for (const float aspect : { 0.5F, 0.4F, 0.3F, 0.2F, 0.1F }) {
        const Pixels ring = drawn({ at(130, 83), 80, 2, {}, {}, aspect });
        for (const Pixel shared : { Pixel { 50, 83 }, Pixel { 210, 83 } })
            EXPECT_TRUE(std::binary_search(
                ring.begin(), ring.end(), shared, [](Pixel a, Pixel b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }))
                << "aspect " << aspect << " lacks " << shared;
    }
}

// Below aspect 1 the radius is the horizontal one and b = radius x aspect; from 1 on it is the
// vertical one and a = radius x (1 / aspect). Halves round to the even integer. With the default,
// radius 4 gives b = 3.33, so 3, and radius 7 gives 5.83, so 6.
TEST(EllipseTest, TheAspectTurnsTheRadiusIntoTwoRadii)
{
    struct Case {
        SingleReal radius;
        OptionalReal aspect;
        int a;
        int b;
    };
    const Case cases[] = {
        { 4, {}, 4, 3 }, // 5/6 by default
        { 6, {}, 6, 5 }, { 7, {}, 7, 6 }, { 8, {}, 8, 7 }, { 4, 2.7F, 1, 4 }, // tall: 4 x (1 / 2.7) = 1.48
        { 10, 1.0F, 10, 10 }, // aspect 1 counts as tall
        { 10, 1.2F, 8, 10 },
        // The reciprocal stays in double; rounded to a float it would change
        // the integer each of these products rounds to.
        { 12, 1.6F, 7, 12 }, // 12 x 0.62499999 = 7.4999999, not 7.5 to even 8
        { 2, 4.0F / 3.0F, 1, 2 }, // 2 x 0.74999998 = 1.49999996, not 1.5 to even 2
        { 25.5F, 3.0F, 8, 26 }, // 8.5 to even 8, not 8.50000025 to 9; b is 25.5 to even
    };
    for (const Case& c : cases) {
        const Extent e = extent_of(drawn({ at(100, 100), c.radius, {}, {}, {}, c.aspect }));
        EXPECT_EQ(e, (Extent { 100 - c.a, 100 + c.a, 100 - c.b, 100 + c.b })) << "radius " << c.radius;
    }
}

TEST(EllipseTest, ColourIsReducedToTwoBitsAndDefaultsToThree)
{
    GraphicsFixture f;
    draw_circle(f.screen, at(10, 10), 3);
    // Colour 6 is binary 110; its low two bits leave 2, read back at the rightmost point, 30 + 3.
    draw_circle(f.screen, at(30, 10), 3, 6);
    EXPECT_EQ(f.screen.read_pixel(13, 10), 3);
    EXPECT_EQ(f.screen.read_pixel(33, 10), 2);
}

// The offsets are relative to the centre with y growing downwards, as on the screen, so a negative
// second number lies above the centre.
struct ArcCase {
    const char* why;
    Circle circle;
    Pixels offsets;
};

// An arc runs counter-clockwise from start to end and passes through angle 0 when start is the
// larger. Equal angles leave the end point alone: radius 10 at angle 1 gives cos 5.4 and sin 8.4,
// so the pixel 5 right and 8 up.
TEST(EllipseTest, ArcsKeepThePointsBetweenTheirEnds)
{
    const ArcCase cases[] = {
        { "the figure's left arc", { at(100, 17), 4, 3, 2.7F, 4.7F },
            { { -4, -1 }, { -4, 0 }, { -4, 1 }, { -3, 2 }, { -2, 3 }, { -1, 3 }, { 0, 3 } } },
        { "wraps past angle 0", { at(114, 13), 8, 3, 4.6F, 0.0F },
            { { -1, 7 }, { 0, 7 }, { 1, 7 }, { 2, 7 }, { 3, 6 }, { 4, 6 }, { 5, 5 }, { 6, 5 }, { 7, 4 }, { 7, 3 },
                { 8, 2 }, { 8, 1 }, { 8, 0 } } },
        { "tall arc without a colour", { at(94, 13), 4, {}, 3.0F, 3.7F, 2.7F },
            { { -1, -1 }, { -1, 0 }, { -1, 1 }, { -1, 2 } } },
        { "a quarter includes both axis points", { at(100, 100), 5, 3, 0.0F, pi / 2, 1.0F },
            { { 0, -5 }, { 1, -5 }, { 2, -5 }, { 3, -4 }, { 4, -3 }, { 5, -2 }, { 5, -1 }, { 5, 0 } } },
        { "equal angles: one point", { at(100, 100), 10, 3, 1.0F, 1.0F, 1.0F }, { { 5, -8 } } },
        // Radius 0: every angle ends on the centre, where the single point goes.
        { "ends on one pixel, span below pi: one point", { at(100, 100), 0, 3, 0.0F, 3.0F, 1.0F }, { { 0, 0 } } },
        { "ends on one pixel, span above pi backwards: one point", { at(100, 100), 0, 3, 4.0F, 0.0F, 1.0F },
            { { 0, 0 } } },
        { "ends on one pixel, span of pi backwards: whole", { at(100, 100), 0, 3, 3.0F, 0.0F, 1.0F },
            { { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } } },
    };
    for (const ArcCase& c : cases)
        EXPECT_EQ(drawn(c.circle),
            around(static_cast<int>(c.circle.centre.x), static_cast<int>(c.circle.centre.y), c.offsets))
            << c.why;
}

// 6.2832 is a little more than two pi, so both ends round to the pixel at angle 0. What tells this
// from the single point of equal angles is the wide span between the angles. The 56 pixels are
// four quarters of 15, less the four axis points counted twice.
TEST(EllipseTest, AFullTurnWithBothEndsOnOnePixelDrawsTheWholeCircle)
{
    const Pixels whole = drawn({ at(100, 100), 10, 3, {}, {}, 1.0F });
    EXPECT_EQ(whole.size(), 56U);
    EXPECT_EQ(drawn({ at(100, 100), 10, 3, 0.0F, 6.2832F, 1.0F }), whole);
}

TEST(EllipseTest, NegativeAnglesAddLinesFromTheEndsToTheCentre)
{
    GraphicsFixture f;
    f.screen.set_graphics_cursor(ScreenPoint { 7, 7 });
    // The ends lie straight up at (100, 90) and straight left at (90, 100). Both lines run to the
    // centre, where the cursor must finish instead of at (7, 7).
    draw_circle(f.screen, at(100, 100), 10, 1, -pi / 2, -pi, 1.0F);
    Pixels expected;
    for (int i = 0; i <= 10; ++i) {
        expected.push_back(Pixel { 100, 90 + i });
        expected.push_back(Pixel { 90 + i, 100 });
    }
    Pixels quarter;
    const Pixels whole = drawn({ at(100, 100), 10, 3, {}, {}, 1.0F });
    std::copy_if(
        whole.begin(), whole.end(), std::back_inserter(quarter), [](Pixel p) { return p.x <= 100 && p.y <= 100; });
    EXPECT_EQ(quarter.size(), 15U);
    expected.insert(expected.end(), quarter.begin(), quarter.end());
    // The expected list names the centre and both curve ends twice; sorted() has to drop the
    // repeats, since a lit pixel is reported once.
    EXPECT_EQ(lit_pixels(f.screen), sorted(expected));
    EXPECT_EQ(f.screen.graphics_cursor(), (ScreenPoint { 100, 100 }));
}

// Arc and end lines need both angles. With one missing, even a negative angle has no effect.
TEST(EllipseTest, OneAngleAloneDrawsTheWholeEllipseWithoutEndLine)
{
    const Pixels whole = drawn({ at(100, 100), 10, 3 });
    EXPECT_EQ(drawn({ at(100, 100), 10, 3, -1.0F, {} }), whole);
    EXPECT_EQ(drawn({ at(100, 100), 10, 3, {}, -1.0F }), whole);
}

// An angle without a cosine is no failure: its end lies where angle 0 puts
// it, and minus infinity, being negative, still asks for an end line.
TEST(EllipseTest, AnAngleThatIsNoNumberEndsWhereAngleZeroEnds)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const Circle from_zero { at(100, 100), 10, 1, 0.0F, pi / 2, 1.0F };
    // The tiny negative angle ends on the same pixel as 0 but still asks for a line, which is what
    // minus infinity is expected to do.
    const Circle from_below_zero { at(100, 100), 10, 1, -1.0e-30F, pi / 2, 1.0F };
    EXPECT_EQ(drawn({ at(100, 100), 10, 1, std::numeric_limits<float>::quiet_NaN(), pi / 2, 1.0F }), drawn(from_zero));
    EXPECT_EQ(drawn({ at(100, 100), 10, 1, infinity, pi / 2, 1.0F }), drawn(from_zero));
    EXPECT_EQ(drawn({ at(100, 100), 10, 1, -infinity, pi / 2, 1.0F }), drawn(from_below_zero));
}

TEST(EllipseTest, EndsWithEqualPositionValuesWrapIntoTheWholeEllipse)
{
    // Radius 1001: (0, -1001) and (-2, -1001) both have position value 1001.
    const Circle whole { at(160, 1100), 1001, 3, {}, {}, 1.0F };
    Circle arc = whole;
    arc.start = pi / 2;
    // 0.002 x 1001 is about 2, so the end moves two pixels left while its height still rounds to
    // 1001.
    arc.end = pi / 2 + 0.002F;
    const Pixels all = drawn(whole);
    // Guards the comparison below: two empty pictures would also be equal.
    EXPECT_GT(all.size(), 100U);
    EXPECT_EQ(drawn(arc), all);
}

// Swapping start and end gives the other way round the ellipse, and both ways include their ends.
// Centre and radii of at most 90 keep the figures on the screen, so clipping plays no part, and
// the fixed seed repeats the same 200 cases.
TEST(EllipseTest, AnArcAndItsComplementMakeTheWholeEllipse)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> angle(0.0F, 2 * pi);
    std::uniform_int_distribution<int> radius(2, 90);
    std::uniform_real_distribution<float> aspect(0.2F, 3.0F);
    for (int i = 0; i < 200; ++i) {
        const Circle whole { at(160, 100), static_cast<float>(radius(random)), 3, {}, {}, aspect(random) };
        const float from = angle(random);
        const float to = angle(random);
        Circle arc = whole;
        arc.start = from;
        arc.end = to;
        Circle rest = whole;
        rest.start = to;
        rest.end = from;
        const Pixels all = drawn(whole);
        const Pixels part = drawn(arc);
        const Pixels other = drawn(rest);
        ASSERT_TRUE(std::includes(all.begin(), all.end(), part.begin(), part.end(),
            [](Pixel a, Pixel b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }))
            << "arc from " << from << " to " << to;
        Pixels joined = part;
        joined.insert(joined.end(), other.begin(), other.end());
        ASSERT_EQ(sorted(joined), all) << "arc from " << from << " to " << to << " radius " << whole.radius;
    }
}

TEST(EllipseTest, PointsOffTheScreenAreSkippedOneByOne)
{
    GraphicsFixture f;
    draw_circle(f.screen, at(400, 100), 100, 3, {}, {}, 1.0F);
    // The cursor goes to the centre even when that lies off the screen.
    EXPECT_EQ(f.screen.graphics_cursor(), (ScreenPoint { 400, 100 }));

    // The same circle 200 pixels further left fits the screen but for its
    // bottom point; moved back, what lands at x <= 319 is what must show.
    Pixels expected;
    // Only columns below 120 survive the shift by 200. Shifting all pixels alike keeps their
    // order, so no sorting is needed.
    for (const Pixel p : drawn({ at(200, 100), 100, 3, {}, {}, 1.0F }))
        if (p.x + 200 < screen_width)
            expected.push_back(Pixel { p.x + 200, p.y });
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(lit_pixels(f.screen), expected);
}

TEST(EllipseTest, NegativeOrHugeRadiiDrawNoCurve)
{
    EXPECT_TRUE(drawn({ at(160, 100), -5, 3 }).empty());
    // b is 6.553 rounded to 7, and over the 160 columns on either side the curve stays at that
    // height, leaving two full rows at 100 - 7 and 100 + 7. Radius 6554 already draws nothing.
    const Pixels widest = drawn({ at(160, 100), 6553, 3, {}, {}, 0.001F });
    Pixels rows;
    for (int x = 0; x < screen_width; ++x) {
        rows.push_back(Pixel { x, 93 });
        rows.push_back(Pixel { x, 107 });
    }
    EXPECT_EQ(widest, sorted(rows));
    EXPECT_TRUE(drawn({ at(160, 100), 6554, 3, {}, {}, 0.001F }).empty());
    EXPECT_TRUE(drawn({ at(160, 100), 20000, 3, {}, {}, 0.001F }).empty());
}

TEST(EllipseTest, ANegativeRadiusStillDrawsEndLinesAndTheSinglePoint)
{
    // a = b = -5: cos(pi) * -5 = 5, so the end lies right of the centre.
    const Pixels line = drawn({ at(100, 100), -5, 3, -pi, 0.0F, 1.0F });
    EXPECT_EQ(line, sorted({ { 100, 100 }, { 101, 100 }, { 102, 100 }, { 103, 100 }, { 104, 100 }, { 105, 100 } }));
    // cos 1 x -5 is -2.7 and sin 1 x -5 is -4.2, so the point lies 3 left and 4 below the centre,
    // opposite to where a positive radius puts it.
    EXPECT_EQ(drawn({ at(100, 100), -5, 3, 1.0F, 1.0F, 1.0F }), sorted({ { 97, 104 } }));
}

TEST(EllipseTest, FailuresAreNumbered)
{
    // Returns 0 when nothing is thrown, so success and each failure number can be compared in the
    // same way.
    const auto number_of = [](auto&& draw) {
        try {
            draw();
        } catch (const Failure& failure) {
            return static_cast<int>(failure.number());
        }
        return 0;
    };
    {
        testing::FakeMachine machine;
        Screen screen(machine);
        // This screen comes straight from its constructor and not from GraphicsFixture; the call
        // fails before it moves the cursor.
        EXPECT_EQ(number_of([&] { draw_circle(screen, at(10, 10), 5); }), 5);
        EXPECT_EQ(screen.graphics_cursor(), (ScreenPoint { 160, 100 }));
    }
    {
        GraphicsFixture f;
        EXPECT_EQ(number_of([&] { draw_circle(f.screen, at(40000, 10), 5); }), 6);
        // A radius out of range fails before the end lines are drawn.
        EXPECT_EQ(number_of([&] { draw_circle(f.screen, at(10, 10), 40000, 3, -1.0F, -2.0F, 0.5F); }), 6);
        EXPECT_EQ(number_of([&] { draw_circle(f.screen, at(10, 10), 40000, 3, -1.0F, -2.0F, 2.0F); }), 6);
        // 100 x -1000 is below what a 16-bit integer holds, so a negative radius can be out of
        // range too.
        EXPECT_EQ(number_of([&] { draw_circle(f.screen, at(10, 10), 100, 3, -1.0F, -2.0F, -1000.0F); }), 6);
        EXPECT_TRUE(lit_pixels(f.screen).empty());
        // The centre is stored before the radii are checked: the cursor has moved to (10, 10)
        // although those calls failed and lit nothing.
        EXPECT_EQ(f.screen.graphics_cursor(), (ScreenPoint { 10, 10 }));
        // Extreme aspects make one radius 0, which is no failure.
        EXPECT_EQ(number_of([&] { draw_circle(f.screen, at(10, 10), 100, 3, -1.0F, -2.0F, 0.00001F); }), 0);
        EXPECT_EQ(number_of([&] { draw_circle(f.screen, at(10, 10), 100, 3, -1.0F, -2.0F, 500.0F); }), 0);
    }
}

// The pixels reachable from (x, y) in steps left, right, up and down
// without entering a pixel of the border colour, as a fill would spread.
Extent region_from(const Screen& screen, int x, int y, ColourIndex border)
{
    std::vector<bool> seen(static_cast<std::size_t>(screen_width * screen_height));
    std::deque<Pixel> pending { Pixel { x, y } };
    Extent e { x, x, y, y };
    while (!pending.empty()) {
        const Pixel p = pending.front();
        pending.pop_front();
        // The screen check has to come first, because reading a pixel and indexing seen both need
        // a point on the screen. Border pixels are left before they can widen the extent.
        if (!Screen::point_on_screen(p.x, p.y) || screen.read_pixel(p.x, p.y) == border)
            continue;
        const auto index = static_cast<std::size_t>(p.y * screen_width + p.x);
        // A pixel can be queued by several neighbours; dropping the repeats is what makes the loop
        // end.
        if (seen[index])
            continue;
        seen[index] = true;
        e = Extent { std::min(e.left, p.x), std::max(e.right, p.x), std::min(e.top, p.y), std::max(e.bottom, p.y) };
        pending.insert(pending.end(), { { p.x - 1, p.y }, { p.x + 1, p.y }, { p.x, p.y - 1 }, { p.x, p.y + 1 } });
    }
    return e;
}

TEST(EllipseTest, EveryRingOfTheDiscIsClosedAroundItsMiddle)
{
    GraphicsFixture f;
    // The rings go from the tallest to the flattest, so the newest is always the innermost around
    // (130, 80). The other way round, the first ring would hide a gap in the later ones. For step
    // 5, b is 40 and the inside spans rows 44 to 122; a gap would let the region grow past that.
    for (int step = 5; step >= 1; --step) {
        draw_circle(f.screen, at(130, 83), 80, 2, {}, {}, static_cast<SingleReal>(0.1 * step));
        const int b = 8 * step;
        EXPECT_EQ(region_from(f.screen, 130, 80, 2), (Extent { 51, 209, 84 - b, 82 + b })) << "b " << b;
    }
}

// With u as the absolute dy and v as the absolute dx, the quarters give u - v, 2000 + v - u, 4000
// + u - v and 6000 + v - u. So (-1, -6) gives 2000 + 1 - 6 = 1995. Quarters stay apart only while
// the radii are small against 2000.
TEST(ArcKeyTest, GrowsCounterClockwiseQuarterByQuarter)
{
    struct Case {
        std::int16_t dx;
        std::int16_t dy;
        std::int16_t key;
    };
    const Case cases[] = {
        { 8, 0, -8 }, // angle 0
        { 3, -4, 1 }, // upper right: u - dx = 4 - 3
        { 0, -6, 6 }, // straight up belongs to the upper right
        { -1, -6, 1995 }, // upper left
        { -8, 0, 2008 }, // angle pi
        { -8, 1, 3993 }, // lower left
        { 0, 7, 5993 }, // straight down belongs to the lower right
        { 8, 1, 6007 }, // lower right
        { -1, 7, 4006 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(arc_key(c.dx, c.dy), c.key) << c.dx << ',' << c.dy;
}

TEST(EllipsePointsTest, WalksOneQuarterFromTheTopToTheAxisWithoutGaps)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> radius(0, 400);
    for (int i = 0; i < 400; ++i) {
        const auto a = static_cast<std::int16_t>(radius(random));
        const auto b = static_cast<std::int16_t>(radius(random));
        Pixels walk;
        ellipse_points(a, b, [&](std::int16_t x, std::int16_t y) { walk.push_back(Pixel { x, y }); });
        ASSERT_FALSE(walk.empty());
        // A vertical radius of 0 is walked as 1, so the walk still starts one pixel off the axis.
        const int top = std::max<int>(b, 1);
        EXPECT_EQ(walk.front(), (Pixel { 0, top })) << a << ',' << b;
        EXPECT_EQ(walk.back().y, 0) << a << ',' << b;
        for (std::size_t k = 1; k < walk.size(); ++k) {
            const int step_x = walk[k].x - walk[k - 1].x;
            const int step_y = walk[k - 1].y - walk[k].y;
            // Every step goes right, down or both by one pixel and never stands still, so the
            // outline has no holes and no point comes twice in a row.
            ASSERT_TRUE(step_x >= 0 && step_x <= 1 && step_y >= 0 && step_y <= 1 && step_x + step_y > 0)
                << "a " << a << " b " << b << " at " << walk[k];
        }
    }
}

// Keeps the points in the order of the walk, unsorted, because the tests below check which point
// follows which.
Pixels walk_of(std::int16_t a, std::int16_t b)
{
    Pixels walk;
    ellipse_points(a, b, [&](std::int16_t x, std::int16_t y) { walk.push_back(Pixel { x, y }); });
    return walk;
}

TEST(EllipsePointsTest, ACircleOfRadiusFiveHasTheseEightPoints)
{
    EXPECT_EQ(
        walk_of(5, 5), (Pixels { { 0, 5 }, { 1, 5 }, { 2, 5 }, { 3, 4 }, { 4, 3 }, { 5, 2 }, { 5, 1 }, { 5, 0 } }));
}

TEST(EllipsePointsTest, ADecisionOnTheMidpointItselfTakesTheDiagonalStep)
{
    // (17, 12) meets 2E + 2D1 = D2 at (11, 9) in the flat phase, and
    // (12, 17) meets E + H = D2 at (8, 13) in the steep phase.
    const auto after = [](const Pixels& walk, Pixel p) {
        const auto it = std::find(walk.begin(), walk.end(), p);
        // A point that is missing or last comes back as itself, which differs from the expected
        // successor and so fails the check.
        return it == walk.end() || it + 1 == walk.end() ? p : *(it + 1);
    };
    EXPECT_EQ(after(walk_of(17, 12), Pixel { 11, 9 }), (Pixel { 12, 8 }));
    EXPECT_EQ(after(walk_of(12, 17), Pixel { 8, 13 }), (Pixel { 9, 12 }));
}

TEST(EllipsePointsTest, TheSteepPhaseHalvesWrappedTermsAsUnsigned)
{
    // a = 1, b = 2676: D1 passes 2^31 after the first step, and an
    // arithmetic halving would widen the curve to x = 4.
    const Pixels walk = walk_of(1, 2676);
    EXPECT_EQ(walk.back(), (Pixel { 1, 0 }));
    EXPECT_TRUE(std::all_of(walk.begin(), walk.end(), [](Pixel p) { return p.x <= 1; }));
}

} // namespace
} // namespace ormit
