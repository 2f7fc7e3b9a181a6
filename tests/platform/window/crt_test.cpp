// The picture tube's look, computed without a window: where its beams lie,
// how wide they are, what light it keeps, where the mask shows and what a
// change draws again.

#include "platform/window/crt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace ormit::platform {
namespace {

using DotColour = std::function<std::uint8_t(int x, int y)>;

// Fills the indices row by row, so dot x, y lands at y * width + x. The height is fixed at
// screen_height, and colour must return an index that the palette has.
Picture picture_of(int width, std::vector<Rgb> palette, const DotColour& colour)
{
    Picture picture { width, screen_height, {}, std::move(palette) };
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < width; ++x)
            picture.indices.push_back(colour(x, y));
    return picture;
}

// A four-colour picture in blocks, as the demonstration draws them.
Picture blocks()
{
    // Blocks are 8 dots wide and 5 rows high, and the index grows by one from block to block both
    // ways: dot 17, 6 gives (2 + 1) % 4 = 3.
    return picture_of(screen_width, { adapter_palette[0], adapter_palette[3], adapter_palette[5], adapter_palette[7] },
        [](int x, int y) { return static_cast<std::uint8_t>((x / 8 + y / 5) % 4); });
}

// The sum of the three channels, from 0 to 765, with red in bits 16 to 23, green in 8 to 15 and
// blue in 0 to 7. A grey of 0xAA gives 510.
int light(std::uint32_t pixel)
{
    return static_cast<int>(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF));
}

double mean_light(const std::vector<std::uint32_t>& pixels)
{
    double sum = 0;
    for (const std::uint32_t pixel : pixels)
        sum += light(pixel);
    return sum / static_cast<double>(pixels.size());
}

// On the same scale as the mean over shown pixels, so the two can be divided although the picture
// and the window differ in size.
double mean_light(const Picture& picture)
{
    double sum = 0;
    for (const std::uint8_t index : picture.indices) {
        const Rgb rgb = picture.palette[index];
        sum += rgb.r + rgb.g + rgb.b;
    }
    return sum / static_cast<double>(picture.indices.size());
}

// The light of shown column x, row by row.
std::vector<int> column_of(const CrtLook& crt, int width, int height, int x)
{
    std::vector<int> column;
    column.reserve(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        column.push_back(light(crt.pixels()[static_cast<std::size_t>(y * width + x)]));
    return column;
}

// The centre of the light of rows from..to and its spread about it (the
// square root of the second moment), in shown rows.
struct Spread {
    double centre = 0;
    double width = 0;
};

// Takes rows from up to but not including to, cut to the column's ends. Row y counts at y + 0.5,
// the middle of the pixel, so light in row 10 alone has its centre at 10.5 and a width of 0. Some
// light must lie in the range, since both results are divided by its sum.
Spread spread_of(const std::vector<int>& column, int from, int to)
{
    double sum = 0;
    double first = 0;
    for (int y = std::max(0, from); y < std::min(static_cast<int>(column.size()), to); ++y) {
        sum += column[static_cast<std::size_t>(y)];
        first += column[static_cast<std::size_t>(y)] * (y + 0.5);
    }
    const double centre = first / sum;
    double second = 0;
    for (int y = std::max(0, from); y < std::min(static_cast<int>(column.size()), to); ++y)
        second += column[static_cast<std::size_t>(y)] * (y + 0.5 - centre) * (y + 0.5 - centre);
    return { centre, std::sqrt(second / sum) };
}

// Index 0 is dark and 1 is lit, so a test's pattern can return a yes or no as the index.
const std::vector<Rgb> grey { { 0, 0, 0 }, { 0xAA, 0xAA, 0xAA } };

TEST(CrtLookTest, EachBeamLiesAtItsRowsPlaceAtEveryHeight)
{
    // Every other row lit: each lit row's light is centred on its place, so
    // the beams are evenly spaced, with dark between them.
    const Picture rows
        = picture_of(screen_width, grey, [](int, int y) { return static_cast<std::uint8_t>(y % 2 == 0); });
    for (const int height : { 480, 600, 720, 768, 800, 900, 1000, 1080, 1200 }) {
        SCOPED_TRACE(height);
        const int width = height * 4 / 3;
        CrtLook crt;
        crt.update(rows, width, height);
        const std::vector<int> column = column_of(crt, width, height, width / 2);
        const double per_row = height / 200.0;
        double worst = 0;
        // The range reaches one row's height either side of the beam's place, and neighbouring
        // ranges meet without sharing a shown row. At height 480 a row is 2.4 pixels: for r = 100
        // the range is 239 to 243, about a place of 241.2. The rows at the picture's edges are
        // left out.
        for (int r = 2; r < screen_height - 2; r += 2) {
            const Spread beam = spread_of(column, static_cast<int>(std::ceil((r - 0.5) * per_row)),
                static_cast<int>(std::ceil((r + 1.5) * per_row)));
            worst = std::max(worst, std::abs(beam.centre - (r + 0.5) * per_row));
        }
        EXPECT_LT(worst, 0.1 * per_row);
        // From height 600 up. There the shown rows 301 and 304 are the middles of row 100, which
        // is lit, and row 101, which is not; the 0.5 taken off turns a place into the index of the
        // pixel centred on it.
        if (per_row >= 3) {
            // Between two lit rows the unlit one is dark.
            const int lit = column[static_cast<std::size_t>(std::lround(100.5 * per_row - 0.5))];
            const int unlit = column[static_cast<std::size_t>(std::lround(101.5 * per_row - 0.5))];
            EXPECT_LT(unlit * 3, lit);
        }
    }
}

TEST(CrtLookTest, TheBrighterTheBeamTheWiderItIs)
{
    for (const int height : { 720, 1080 }) {
        SCOPED_TRACE(height);
        double narrower = 0;
        for (const int value : { 0x30, 0x55, 0x80, 0xAA, 0xD5, 0xFF }) {
            const auto level = static_cast<std::uint8_t>(value);
            SCOPED_TRACE(value);
            // One lit row in the dark.
            const Picture one = picture_of(screen_width, { { 0, 0, 0 }, { level, level, level } },
                [](int, int y) { return static_cast<std::uint8_t>(y == 100); });
            CrtLook crt;
            crt.update(one, height * 4 / 3, height);
            const double per_row = height / 200.0;
            // Five rows' height centred on the lit row, whose middle is at 100.5, so that the
            // range itself does not pull the centre to one side. The column is the middle one:
            // half of height * 4 / 3.
            const Spread beam = spread_of(column_of(crt, height * 4 / 3, height, height * 2 / 3),
                static_cast<int>(98 * per_row), static_cast<int>(103 * per_row));
            EXPECT_GT(beam.width, narrower);
            // Each level must beat the one before by a fiftieth of a row, about 0.11 pixels at
            // height 1080, so a mere rounding difference does not pass as growth.
            narrower = beam.width + 0.02 * per_row;
        }
    }
}

TEST(CrtLookTest, KeepsAtLeast85PercentOfThePicturesLight)
{
    struct Case {
        const char* what;
        Picture picture;
    };
    std::vector<Case> cases { { "four-colour blocks", blocks() },
        { "every other row lit",
            picture_of(screen_width, grey, [](int, int y) { return static_cast<std::uint8_t>(y % 2); }) },
        { "text screen, thin strokes",
            picture_of(640, grey, [](int x, int y) { return static_cast<std::uint8_t>(x % 8 == 3 || y % 8 == 7); }) } };
    for (std::size_t colour = 1; colour < adapter_palette.size(); ++colour)
        cases.push_back({ "a field of one colour",
            picture_of(screen_width, { adapter_palette[colour] }, [](int, int) { return std::uint8_t { 0 }; }) });
    for (const Case& c : cases) {
        for (const int height : { 400, 480, 720, 960, 1080 }) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(height));
            CrtLook crt;
            crt.update(c.picture, height * 4 / 3, height);
            // A ratio of mean lights, so the window's size cancels out. For a field with a mean of
            // 510 the shown mean must lie between 433.5 and 637.5; the upper limit catches a look
            // that makes up for its dark gaps too strongly.
            const double kept = mean_light(crt.pixels()) / mean_light(c.picture);
            EXPECT_GE(kept, 0.85);
            EXPECT_LE(kept, 1.25);
        }
    }
}

TEST(CrtLookTest, TheMaskShowsOnlyWhereADotIsAtLeastFourPixelsWide)
{
    struct Case {
        int dots;
        int width;
        bool masked;
    };
    // The rows sit on both sides of the limit: 1272 / 320 is 3.975 pixels a dot and shows no mask,
    // while 1280 / 320 is exactly 4 and does. With 640 dots the same 1280 pixels give just 2, so
    // it is the dot's width that decides, not the window's.
    const Case cases[] = {
        { 320, 640, false },
        { 320, 960, false },
        { 320, 1272, false },
        { 320, 1280, true },
        { 320, 1600, true },
        { 640, 1280, false },
        { 640, 2560, true },
    };
    const Picture white[] = { picture_of(320, { { 255, 255, 255 } }, [](int, int) { return std::uint8_t { 0 }; }),
        picture_of(640, { { 255, 255, 255 } }, [](int, int) { return std::uint8_t { 0 }; }) };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dots) + " dots at " + std::to_string(c.width));
        CrtLook crt;
        const int height = c.width * 3 / 4;
        // Integer division picks the picture: 320 / 640 is 0 and 640 / 640 is 1.
        crt.update(white[c.dots / 640], c.width, height);
        // A pixel whose channels differ, on a beam's centre row.
        const int y = static_cast<int>(100.5 * height / 200);
        bool coloured = false;
        for (int x = 0; x < c.width; ++x) {
            const std::uint32_t pixel = crt.pixels()[static_cast<std::size_t>(y * c.width + x)];
            // The picture is white, so a difference between channels comes from the look and not
            // from the dots. Comparing red and green with blue is enough to find any difference
            // among the three.
            coloured = coloured || ((pixel >> 16) & 0xFF) != (pixel & 0xFF) || ((pixel >> 8) & 0xFF) != (pixel & 0xFF);
        }
        EXPECT_EQ(coloured, c.masked);
    }
}

TEST(CrtLookTest, AChangeDrawsAgainOnlyThePixelsItsDotsReach)
{
    struct Case {
        const char* what;
        int x0, y0, x1, y1; // the dots changed, last ones included
    };
    const Case cases[] = {
        { "one dot in the middle", 160, 100, 160, 100 },
        { "the first dot", 0, 0, 0, 0 },
        { "the last dot", 319, 199, 319, 199 },
        { "a block of the ticker's row", 40, 184, 279, 191 },
    };
    const Picture before = blocks();
    for (const int height : { 480, 720, 1080 }) {
        const int width = height * 4 / 3;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(height));
            Picture after = before;
            for (int y = c.y0; y <= c.y1; ++y)
                for (int x = c.x0; x <= c.x1; ++x) {
                    std::uint8_t& index = after.indices[static_cast<std::size_t>(y * screen_width + x)];
                    // The next of the four colours, with 3 going back to 0, so each chosen dot
                    // really changes its index.
                    index = static_cast<std::uint8_t>((index + 1) % 4);
                }
            CrtLook crt;
            crt.update(before, width, height);
            // A copy, because the second update redraws the picture and the old pixels are needed
            // below.
            const std::vector<std::uint32_t> old = crt.pixels();
            const Rect changed = crt.update(after, width, height);
            CrtLook fresh;
            fresh.update(after, width, height);
            // A partial redraw must end in exactly the pixels that a new CrtLook draws from
            // nothing; a reach taken too small would leave stale light here.
            EXPECT_EQ(crt.pixels(), fresh.pixels());
            // Within the reach of the changed dots: two dots across, three rows down.
            const double across = width / 320.0;
            const double down = height / 200.0;
            // Dot 160, 100 at 960 by 720 gives 3 pixels across and 3.6 down, so the rectangle must
            // lie within x 473 to 490 and y 350 to 373. The extra pixel on each side allows for
            // rounding. At the picture's first dots the lower limits are negative and so ask
            // nothing.
            EXPECT_GE(changed.x, static_cast<int>((c.x0 - 2) * across) - 1);
            EXPECT_LE(changed.x + changed.width, static_cast<int>((c.x1 + 3) * across) + 1);
            EXPECT_GE(changed.y, static_cast<int>((c.y0 - 2.5) * down) - 1);
            EXPECT_LE(changed.y + changed.height, static_cast<int>((c.y1 + 3.5) * down) + 1);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const bool inside = x >= changed.x && x < changed.x + changed.width && y >= changed.y
                        && y < changed.y + changed.height;
                    const auto at = static_cast<std::size_t>(y * width + x);
                    // The rectangle must also be large enough: a pixel that differs outside it
                    // would not be reported as changed. FAIL leaves the test at the first such
                    // pixel.
                    if (!inside && old[at] != crt.pixels()[at])
                        FAIL() << "pixel " << x << "," << y << " changed outside " << changed.x << "," << changed.y
                               << " " << changed.width << "x" << changed.height;
                }
        }
    }
}

TEST(CrtLookTest, DrawsEverythingAgainAtANewSizeOrPaletteAndNothingWithoutAChange)
{
    const Picture picture = blocks();
    Picture other_colours = picture;
    // The indices stay the same, so the full redraw expected below can come from the palette
    // alone.
    other_colours.palette[1] = adapter_palette[2];
    CrtLook crt;
    EXPECT_EQ(crt.update(picture, 640, 480), (Rect { 0, 0, 640, 480 }));
    // An empty rectangle is how update reports that nothing was drawn.
    EXPECT_EQ(crt.update(picture, 640, 480), Rect {});
    EXPECT_EQ(crt.update(other_colours, 640, 480), (Rect { 0, 0, 640, 480 }));
    EXPECT_EQ(crt.update(other_colours, 800, 600), (Rect { 0, 0, 800, 600 }));
    EXPECT_EQ(crt.pixels().size(), 800U * 600U);
}

} // namespace
} // namespace ormit::platform
