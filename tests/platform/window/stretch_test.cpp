// The sharp stretch of a picture's dots to the window's size.

#include "platform/window/stretch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace ormit::platform {
namespace {

// Checks the two ways of stretching a picture's dots to a window's size. The first test keeps one
// SharpStretch through many small changes and compares it after each with a new one given the same
// picture, then checks that the areas it reports cover what changed. Its updates must follow one
// another on the same object, as each builds on the pixels left by the last. The second test works
// through stretched_picture on a picture small enough to follow by hand.
TEST(SharpStretchTest, RedrawingOnlyWhatChangedGivesTheSameAsDrawingAnew)
{
    // Random boxes of colour, two at a time, one after another, against a
    // fresh stretch of the same picture; the rectangle reported holds the
    // areas, and the areas every changed pixel.
    struct Size {
        int dots_width;
        int width;
        int height;
    };
    // The scales are whole, uneven and below one: 320 dots into 960 are 3 pixels each, into 1000
    // they are 3.125, and 640 into 200 puts several dots into one pixel.
    const Size sizes[]
        = { { 320, 640, 480 }, { 320, 1000, 750 }, { 320, 960, 720 }, { 640, 800, 600 }, { 640, 200, 150 } };
    // The fixed seed gives the same boxes on each run, so a failing round can be repeated. The
    // sizes share one generator, so leaving one out changes the boxes of those after it.
    std::mt19937 random(7);
    for (const Size size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.dots_width << " dots into " << size.width << "x" << size.height);
        Picture picture { size.dots_width, 200,
            std::vector<std::uint8_t>(static_cast<std::size_t>(size.dots_width * 200)),
            { adapter_palette[0], adapter_palette[2], adapter_palette[4], adapter_palette[6] } };
        SharpStretch kept;
        kept.update(picture, size.width, size.height);
        for (int round = 0; round < 30; ++round) {
            // This is a copy, because the update below changes the pixels in place.
            const std::vector<std::uint32_t> before = kept.pixels();
            for (int box = 0; box < 2; ++box) {
                const int x0 = static_cast<int>(random() % static_cast<unsigned>(size.dots_width));
                const int y0 = static_cast<int>(random() % 200);
                // A box is at most 40 dots wide and is cut at the picture's edge: from 310, adding
                // 25 ends at 319. It may also take the colour already there and change nothing.
                const int x1 = std::min(size.dots_width - 1, x0 + static_cast<int>(random() % 40));
                const int y1 = std::min(199, y0 + static_cast<int>(random() % 40));
                const auto colour = static_cast<std::uint8_t>(random() % 4);
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x)
                        picture.indices[static_cast<std::size_t>(y * size.dots_width + x)] = colour;
            }
            const Rect changed = kept.update(picture, size.width, size.height);
            SharpStretch fresh;
            fresh.update(picture, size.width, size.height);
            ASSERT_EQ(kept.pixels(), fresh.pixels()) << "round " << round;
            const std::vector<Rect>& areas = kept.changed_areas();
            for (const Rect& area : areas)
                ASSERT_TRUE(!area.empty() && area.x >= changed.x && area.y >= changed.y
                    && area.right() <= changed.right() && area.bottom() <= changed.bottom())
                    << "round " << round;
            for (int y = 0; y < size.height; ++y) {
                for (int x = 0; x < size.width; ++x) {
                    const auto at = static_cast<std::size_t>(y * size.width + x);
                    const bool inside = std::any_of(areas.begin(), areas.end(), [&](const Rect& area) {
                        return x >= area.x && x < area.right() && y >= area.y && y < area.bottom();
                    });
                    // The check goes one way only: an area may hold unchanged pixels, but a
                    // changed pixel outside all areas fails.
                    ASSERT_TRUE(inside || before[at] == kept.pixels()[at]) << "pixel " << x << "," << y;
                }
            }
        }
    }
}

TEST(StretchedPictureTest, EachPixelTakesTheDotUnderItsCentre)
{
    const Picture dots { 2, 2, { 0, 1, 2, 3 },
        { adapter_palette[0], adapter_palette[1], adapter_palette[2], adapter_palette[3] } };
    const Picture shown = stretched_picture(dots, 4, 3);
    // The centre of row 1 lies at 1.5 * 2 / 3 = 1.0 dots, exactly on the border, and takes the
    // lower dot; so 2 and 3 fill two rows and 0 and 1 only one.
    EXPECT_EQ(shown.indices, (std::vector<std::uint8_t> { 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3 }));
    EXPECT_EQ(shown.palette, dots.palette);
}

} // namespace
} // namespace ormit::platform
