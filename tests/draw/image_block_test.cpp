/*
 * Checks capturing a screen rectangle into a block and putting it back, with colours packed four
 * to a byte. Hand-worked cases fix the header and byte layout, the size limit, the refusals and
 * the effect of each put action. Randomised cases then run the same capture or put through slow
 * references that handle one pixel at a time, and compare whole stores and whole screens, so a
 * stray write outside the rectangle also fails. The generators have fixed seeds, so a failing
 * trial can be repeated.
 */
#include "draw/image_block.hpp"

#include "support/fake_machine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

namespace ormit {
namespace {

using testing::GraphicsFixture;

using Pixels = testing::ScreenBytes;
using testing::snapshot;

using testing::error_of;

// The fill value marks bytes that a capture has no business touching: after a get, whatever lies
// beyond the block must still hold it.
ImageBlock store_filled_with(std::uint8_t value)
{
    ImageBlock store;
    store.bytes.fill(value);
    return store;
}

// Writes all of screen memory through the pointer to row 0, which relies on the rows being
// contiguous.
void random_screen(Screen& screen, std::mt19937& random)
{
    // Drawn as int and narrowed afterwards, because the standard distribution is not defined for
    // 8-bit types.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uint8_t* pixels = screen.row_bytes(0);
    for (int i = 0; i < screen_bytes; ++i)
        pixels[i] = static_cast<std::uint8_t>(byte(random));
}

// Pixel-by-pixel references for the byte-wise operations.
int block_bytes_per_row(int width) { return (width + 3) / 4; }

ColourIndex block_pixel(const ImageBlock& store, int i, int j)
{
    // Four header bytes come first, then rows padded to whole bytes. In a block 5 wide a row takes
    // 2 bytes, so pixel (4, 1) is in byte 4 + 1 * 2 + 1 = 7.
    const std::uint8_t byte = store.bytes[static_cast<std::size_t>(4 + j * block_bytes_per_row(store.width()) + i / 4)];
    // The leftmost pixel of a byte sits in its top two bits: i % 4 = 0 shifts by 6, and i % 4 = 3
    // shifts by 0.
    return static_cast<ColourIndex>((byte >> (6 - 2 * (i % 4))) & 3);
}

// Takes the top left corner and a size, so the caller must already have ordered the corners. Bytes
// behind the last row are left as they were, which lets the result be compared with a real capture
// over the entire store.
void reference_get(const Screen& screen, int xmin, int ymin, int width, int height, ImageBlock& store)
{
    store.bytes[0] = static_cast<std::uint8_t>(width & 0xFF);
    store.bytes[1] = static_cast<std::uint8_t>(width >> 8);
    store.bytes[2] = static_cast<std::uint8_t>(height & 0xFF);
    store.bytes[3] = static_cast<std::uint8_t>(height >> 8);
    const int row_bytes = block_bytes_per_row(width);
    for (int j = 0; j < height; ++j) {
        // Pixels are merged in with OR below, so the row has to start at zero. This also fixes the
        // unused low bits of a row's last byte as 0.
        for (int k = 0; k < row_bytes; ++k)
            store.bytes[static_cast<std::size_t>(4 + j * row_bytes + k)] = 0;
        for (int i = 0; i < width; ++i) {
            auto& byte = store.bytes[static_cast<std::size_t>(4 + j * row_bytes + i / 4)];
            byte = static_cast<std::uint8_t>(byte | (screen.read_pixel(xmin + i, ymin + j) << (6 - 2 * (i % 4))));
        }
    }
}

// Here s is the colour on the screen and p the colour from the block. Inversion is 3 - p, which
// swaps 0 with 3 and 1 with 2.
ColourIndex combine(PutAction action, ColourIndex s, ColourIndex p)
{
    switch (action) {
    case PutAction::Xor: return static_cast<ColourIndex>(s ^ p);
    case PutAction::Or: return static_cast<ColourIndex>(s | p);
    case PutAction::And: return static_cast<ColourIndex>(s & p);
    case PutAction::Replace: return p;
    case PutAction::ReplaceInverted: return static_cast<ColourIndex>(3 - p);
    }
    return 0;
}

// The size comes from the block's own header. Nothing is checked against the screen edges, so
// callers must pass a position where the whole block fits.
void reference_put(Screen& screen, int x, int y, const ImageBlock& store, PutAction action)
{
    for (int j = 0; j < store.height(); ++j) {
        for (int i = 0; i < store.width(); ++i)
            screen.plot_pixel(x + i, y + j, combine(action, screen.read_pixel(x + i, y + j), block_pixel(store, i, j)));
    }
}

// The randomised test picks from this list by index, so its modulus of 5 has to follow any change
// in the length.
constexpr std::array all_actions { PutAction::Xor, PutAction::Or, PutAction::And, PutAction::Replace,
    PutAction::ReplaceInverted };

TEST(ImageBlockTest, CaptureOfTheDemoRectanglesNormalisesCornersAndLeavesTheCursorAtTheFirst)
{
    struct Case {
        int x1, y1, x2, y2;
        int width, height, size;
    };
    // Sizes are 4 + height * ((width + 3) / 4). For 45 x 30 that is 4 + 30 * 12 = 364. The third
    // case gives its lower corner first, and the cursor must still end on that corner and not on
    // the top left one.
    for (const Case c : { Case { 1, 1, 45, 30, 45, 30, 364 }, Case { 80, 1, 130, 22, 51, 22, 290 },
             Case { 0, 191, 56, 150, 57, 42, 634 } }) {
        SCOPED_TRACE(c.size);
        GraphicsFixture f;
        ImageBlock store = store_filled_with(0xEE);
        get_block(f.screen, static_cast<SingleReal>(c.x1), static_cast<SingleReal>(c.y1), static_cast<SingleReal>(c.x2),
            static_cast<SingleReal>(c.y2), store);
        EXPECT_EQ(store.width(), c.width);
        EXPECT_EQ(store.height(), c.height);
        EXPECT_EQ(block_size_bytes(c.width, c.height), c.size);
        EXPECT_EQ(f.screen.graphics_cursor(),
            (ScreenPoint { static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1) }));
        // The rows end exactly at the block's size; the bytes behind are untouched.
        EXPECT_EQ(store.bytes[static_cast<std::size_t>(c.size - 1)], 0x00);
        EXPECT_EQ(store.bytes[static_cast<std::size_t>(c.size)], 0xEE);
    }
}

TEST(ImageBlockTest, StoreLayoutIsByteForByte)
{
    GraphicsFixture f;
    // Pixels 3,1,2,0,3 at x = 7..11 of row 5 and 2 at x = 7 of row 6.
    const std::array<ColourIndex, 5> row5 { 3, 1, 2, 0, 3 };
    for (int i = 0; i < 5; ++i)
        f.screen.plot_pixel(7 + i, 5, row5[static_cast<std::size_t>(i)]);
    f.screen.plot_pixel(7, 6, 2);
    f.screen.plot_pixel(12, 5, 3); // just right of the rectangle

    ImageBlock store = store_filled_with(0xEE);
    // The corners are given bottom right first. The capture starts at x = 7, the last pixel of a
    // screen byte, so each stored byte is assembled from two screen bytes.
    get_block(f.screen, 11, 6, 7, 5, store);
    // Width 5 and height 2 as little-endian words, then two bytes per row. The second byte,
    // 11'00'00'00, shows that the lit pixel at x = 12 was masked off, and the closing 0xEE that
    // writing stopped after 4 + 2 * 2 bytes.
    const std::array<std::uint8_t, 9> expected { 5, 0, 2, 0, 0b11'01'10'00, 0b11'00'00'00, 0b10'00'00'00, 0, 0xEE };
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), store.bytes.begin()));

    // Equal corners give a block of one pixel, not an empty one. Its colour 2 lands in the top two
    // bits, hence 0x80.
    get_block(f.screen, 7, 6, 7, 6, store);
    EXPECT_EQ(store.bytes[0], 1);
    EXPECT_EQ(store.bytes[2], 1);
    EXPECT_EQ(store.bytes[4], 0x80);
}

TEST(ImageBlockTest, CaptureMustFitTheStoreAndHaveBothCornersOnTheScreen)
{
    GraphicsFixture f;
    ImageBlock store = store_filled_with(0xEE);
    // The largest capture accepted here: 4 + 100 * 80 = 8004 bytes. One more row would need 8084,
    // which the first case below expects to be refused.
    get_block(f.screen, 0, 0, 319, 99, store);
    EXPECT_EQ(store.width(), 320);
    EXPECT_EQ(store.height(), 100);
    EXPECT_EQ(block_size_bytes(320, 100), 8004);

    struct Case {
        const char* name;
        SingleReal x1, y1, x2, y2;
    };
    for (const Case c : { Case { "320 x 101", 0, 0, 319, 100 }, Case { "x = 320", 0, 0, 320, 10 },
             Case { "y = 200", 0, 0, 10, 200 }, Case { "x = -1", -1, 0, 10, 10 }, Case { "y = -1", 0, 10, 10, -1 } }) {
        SCOPED_TRACE(c.name);
        const ImageBlock before = store_filled_with(0x5A);
        ImageBlock refused = before;
        EXPECT_EQ(
            error_of([&] { get_block(f.screen, c.x1, c.y1, c.x2, c.y2, refused); }), ErrorNumber::IllegalFunctionCall);
        // The header must survive too, so all checks have to come before the first byte is stored.
        EXPECT_EQ(refused.bytes, before.bytes);
    }

    testing::FakeMachine machine;
    Screen text { machine };
    EXPECT_EQ(error_of([&] { get_block(text, 0, 0, 1, 1, store); }), ErrorNumber::IllegalFunctionCall);
    // The store still holds the 320 x 100 block captured above, which would fit at (0, 0), so only
    // the text mode can be the cause of this refusal.
    EXPECT_EQ(error_of([&] { put_block(text, 0, 0, store, PutAction::Replace); }), ErrorNumber::IllegalFunctionCall);
}

TEST(ImageBlockTest, PutIsRefusedWholeWhenTheBlockDoesNotFit)
{
    GraphicsFixture f;
    ImageBlock hill;
    // Captured while the screen is blank, before it is filled with noise. The block is 57 x 42 and
    // holds nothing but colour 0.
    get_block(f.screen, 0, 191, 56, 150, hill);
    std::mt19937 random(3);
    random_screen(f.screen, random);
    const Pixels before = snapshot(f.screen);

    struct Case {
        const char* name;
        SingleReal x, y;
    };
    // The first two positions are one pixel too far: 264 + 57 = 321 and 159 + 42 = 201. A refused
    // put must leave the screen as it was, with no clipped part drawn.
    for (const Case c : { Case { "right edge", 264, 0 }, Case { "bottom edge", 0, 159 }, Case { "x = 320", 320, 0 },
             Case { "y = -1", 0, -1 } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of([&] { put_block(f.screen, c.x, c.y, hill, PutAction::Replace); }),
            ErrorNumber::IllegalFunctionCall);
        EXPECT_EQ(snapshot(f.screen), before);
    }

    // Headers that describe no usable block: an empty side, or 320 x 101, which has few enough
    // rows for the screen but exceeds the size limit. The width is split over two bytes since 320
    // is 0x140.
    for (const auto& [width, height] : { std::pair { 0, 5 }, std::pair { 5, 0 }, std::pair { 320, 101 } }) {
        ImageBlock malformed;
        malformed.bytes[0] = static_cast<std::uint8_t>(width & 0xFF);
        malformed.bytes[1] = static_cast<std::uint8_t>(width >> 8);
        malformed.bytes[2] = static_cast<std::uint8_t>(height);
        EXPECT_EQ(error_of([&] { put_block(f.screen, 0, 0, malformed, PutAction::Replace); }),
            ErrorNumber::IllegalFunctionCall);
        EXPECT_EQ(snapshot(f.screen), before);
    }

    // The last position that fits: columns 263 to 319 and rows 158 to 199.
    put_block(f.screen, 263, 158, hill, PutAction::Replace);
    EXPECT_EQ(f.screen.read_pixel(319, 199), 0);
    EXPECT_EQ(f.screen.graphics_cursor(), (ScreenPoint { 263, 158 }));
}

// Block pixels 0, 1, 2, 3 put over screen pixels of 1 (row 0) and 2 (row 1).
TEST(ImageBlockTest, ActionsCombineTheTwoBitsOfEachPixel)
{
    struct Case {
        PutAction action;
        std::array<ColourIndex, 4> over_one;
        std::array<ColourIndex, 4> over_two;
    };
    const std::array cases {
        Case { PutAction::Xor, { 1, 0, 3, 2 }, { 2, 3, 0, 1 } },
        Case { PutAction::Or, { 1, 1, 3, 3 }, { 2, 3, 2, 3 } },
        Case { PutAction::And, { 0, 1, 0, 1 }, { 0, 0, 2, 2 } },
        Case { PutAction::Replace, { 0, 1, 2, 3 }, { 0, 1, 2, 3 } },
        Case { PutAction::ReplaceInverted, { 3, 2, 1, 0 }, { 3, 2, 1, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        GraphicsFixture f;
        for (int i = 0; i < 4; ++i) {
            f.screen.plot_pixel(i, 0, static_cast<ColourIndex>(i));
            f.screen.plot_pixel(i, 1, static_cast<ColourIndex>(i));
        }
        ImageBlock block;
        get_block(f.screen, 0, 0, 3, 1, block);
        f.screen.fill_span(10, 100, 110, 1);
        f.screen.fill_span(11, 100, 110, 2);
        // Starting at x = 102 puts the block across two screen bytes, 100 to 103 and 104 to 107.
        // Pixels 101 and 106 share those bytes, so the checks after the loop show that the merge
        // kept its neighbours.
        put_block(f.screen, 102, 10, block, c.action);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(f.screen.read_pixel(102 + i, 10), c.over_one[static_cast<std::size_t>(i)]) << i;
            EXPECT_EQ(f.screen.read_pixel(102 + i, 11), c.over_two[static_cast<std::size_t>(i)]) << i;
        }
        EXPECT_EQ(f.screen.read_pixel(101, 10), 1);
        EXPECT_EQ(f.screen.read_pixel(106, 11), 2);
    }
}

TEST(ImageBlockTest, PutWhereCapturedWithReplaceKeepsTheScreenAndWithXorClearsIt)
{
    GraphicsFixture f;
    std::mt19937 random(11);
    random_screen(f.screen, random);
    const Pixels before = snapshot(f.screen);
    ImageBlock store;
    // Columns 3 to 50 begin and end inside a byte, so both ends of each row need masking.
    get_block(f.screen, 50, 20, 3, 60, store);
    put_block(f.screen, 3, 20, store, PutAction::Replace);
    EXPECT_EQ(snapshot(f.screen), before);
    put_block(f.screen, 3, 20, store, PutAction::Xor);
    // The scan goes one pixel beyond the rectangle on every side. Inside, a value XORed with
    // itself gives 0; outside, the old noise must remain.
    for (int y = 19; y <= 61; ++y) {
        for (int x = 2; x <= 51; ++x) {
            const bool inside = x >= 3 && x <= 50 && y >= 20 && y <= 60;
            const auto index = static_cast<std::size_t>(y * bytes_per_row + x / 4);
            const auto was = static_cast<ColourIndex>((before[index] >> (6 - 2 * (x % 4))) & 3);
            ASSERT_EQ(f.screen.read_pixel(x, y), inside ? 0 : was) << x << "," << y;
        }
    }
}

// Byte-wise capture and put against the pixel-by-pixel references, over every
// x mod 4, every width mod 4 and every action.
TEST(ImageBlockTest, ByteWiseCaptureAndPutMatchPixelByPixelReferences)
{
    std::mt19937 random(2024);
    for (int trial = 0; trial < 1600; ++trial) {
        // Phases and action step at different rates, so their 4 * 4 * 5 combinations repeat every
        // 80 trials.
        const int x_phase = trial % 4;
        const int width_phase = (trial / 4) % 4;
        const PutAction action = all_actions[static_cast<std::size_t>((trial / 16) % 5)];
        const bool narrow = trial % 3 != 0;
        // Every 40th block spans the screen, whose rows lie end to end.
        const int width = trial % 40 == 0
            ? screen_width
            : std::uniform_int_distribution<int>(0, narrow ? 3 : 79)(random) * 4 + width_phase + 1;
        // Keeps the pixel data within 8000 bytes: a block 320 wide takes 80 bytes a row and may be
        // at most 100 high.
        const int height = std::uniform_int_distribution<int>(1, std::min(200, 8000 / ((width + 3) / 4)))(random);
        const int xmin = std::uniform_int_distribution<int>(0, 320 - width)(random);
        const int ymin = std::uniform_int_distribution<int>(0, 200 - height)(random);
        const int x = std::uniform_int_distribution<int>(0, (320 - width) / 4)(random) * 4 + x_phase;
        // Adding the phase can push a wide block off the right edge: width 318 with phase 3 would
        // end at 321. Such a trial is dropped, as the put would be refused.
        if (x + width > 320)
            continue;
        const int y = std::uniform_int_distribution<int>(0, 200 - height)(random);
        SCOPED_TRACE(::testing::Message()
            << "trial " << trial << ": " << width << " x " << height << " from (" << xmin << "," << ymin << ") put at ("
            << x << "," << y << ") action " << static_cast<int>(action));

        GraphicsFixture source;
        random_screen(source.screen, random);
        const auto filler = static_cast<std::uint8_t>(trial);
        // Both stores get the same filler, so comparing them whole also covers the bytes after the
        // block.
        ImageBlock captured = store_filled_with(filler);
        ImageBlock expected = store_filled_with(filler);
        // Corners in a varying order.
        if (trial % 2 == 0)
            get_block(source.screen, static_cast<SingleReal>(xmin), static_cast<SingleReal>(ymin),
                static_cast<SingleReal>(xmin + width - 1), static_cast<SingleReal>(ymin + height - 1), captured);
        else
            get_block(source.screen, static_cast<SingleReal>(xmin + width - 1), static_cast<SingleReal>(ymin),
                static_cast<SingleReal>(xmin), static_cast<SingleReal>(ymin + height - 1), captured);
        reference_get(source.screen, xmin, ymin, width, height, expected);
        ASSERT_EQ(captured.bytes, expected.bytes);

        GraphicsFixture byte_wise;
        random_screen(byte_wise.screen, random);
        GraphicsFixture pixel_wise;
        // Both screens need identical noise before the put, or they would differ for reasons
        // unrelated to it.
        std::copy(byte_wise.screen.bytes().begin(), byte_wise.screen.bytes().end(), pixel_wise.screen.row_bytes(0));
        put_block(byte_wise.screen, static_cast<SingleReal>(x), static_cast<SingleReal>(y), captured, action);
        reference_put(pixel_wise.screen, x, y, captured, action);
        ASSERT_EQ(snapshot(byte_wise.screen), snapshot(pixel_wise.screen));
    }
}

// Blocks whose rows touch at most sixteen screen bytes, of every width from 1
// to 64, at every x mod 4 and with every action, put against the right and
// the bottom edge (where a row ends on the screen's last byte) and anywhere.
TEST(ImageBlockTest, NarrowBlocksMatchThePixelByPixelPutUpToTheScreensLastByte)
{
    std::mt19937 random(64);
    for (int width = 1; width <= 64; ++width) {
        for (int phase = 0; phase < 4; ++phase) {
            for (const PutAction action : all_actions) {
                const int height = std::uniform_int_distribution<int>(1, 40)(random);
                const bool at_edges = phase % 2 == 0;
                const int x_limit = 320 - width;
                // The cap keeps the block on the screen: for width 7 the limit is 313, so phase 2
                // gives 313 and not 314. For width 64 the limit is 256, so x is a multiple of 4 in
                // each phase and a row keeps to sixteen bytes. Subtracting multiples of 4 then
                // moves the block left without changing x mod 4 or going below 0.
                const int x = std::min(x_limit / 4 * 4 + phase, x_limit)
                    - (at_edges ? 0 : std::uniform_int_distribution<int>(0, x_limit / 4)(random) * 4);
                const int y = at_edges ? 200 - height : std::uniform_int_distribution<int>(0, 200 - height)(random);
                SCOPED_TRACE(::testing::Message() << width << " x " << height << " put at (" << x << "," << y
                                                  << ") action " << static_cast<int>(action));
                GraphicsFixture source;
                random_screen(source.screen, random);
                // The filler is never 0 here, so a put that reads past the block's last row picks
                // up visible junk.
                ImageBlock store = store_filled_with(static_cast<std::uint8_t>(width * 7 + phase));
                get_block(source.screen, 0, 0, static_cast<SingleReal>(width - 1), static_cast<SingleReal>(height - 1),
                    store);
                GraphicsFixture byte_wise;
                random_screen(byte_wise.screen, random);
                GraphicsFixture pixel_wise;
                std::copy(
                    byte_wise.screen.bytes().begin(), byte_wise.screen.bytes().end(), pixel_wise.screen.row_bytes(0));
                put_block(byte_wise.screen, static_cast<SingleReal>(x), static_cast<SingleReal>(y), store, action);
                reference_put(pixel_wise.screen, x, y, store, action);
                ASSERT_EQ(snapshot(byte_wise.screen), snapshot(pixel_wise.screen));
            }
        }
    }
}

} // namespace
} // namespace ormit
