#include "platform/frame.hpp"

#include "platform/font.hpp"
#include "screen/console.hpp"
#include "support/fake_machine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace ormit::platform {
namespace {

// Adding up the flags gives the number of rows only while a changed row holds exactly 1, as the
// checks on rows 17 and 199 confirm.
int changed_rows(const Frame& frame)
{
    int count = 0;
    for (const std::uint8_t row : frame.changed_rows)
        count += row;
    return count;
}

TEST(FrameTest, GraphicsFramesDecodeEveryPixelAndNameTheRowsThatChanged)
{
    testing::GraphicsFixture f;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x)
            f.screen.plot_pixel(x, y, static_cast<ColourIndex>((x * 7 + y * 3) & 3));
    }
    FrameBuilder builder(cp866_font());
    const Frame& first = builder.update(f.screen);
    EXPECT_TRUE(first.graphics);
    EXPECT_TRUE(first.everything_changed);
    EXPECT_EQ(changed_rows(first), screen_height);
    ASSERT_EQ(first.dots.width, 320);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x)
            ASSERT_EQ(first.dots.at(x, y), f.screen.read_pixel(x, y)) << x << "," << y;
    }
    // The demo's colours: black, green, red, brown.
    EXPECT_EQ(first.colour_numbers, (std::vector<std::uint8_t> { 0, 2, 4, 6 }));
    EXPECT_EQ(first.dots.palette,
        (std::vector<Rgb> { adapter_palette[0], adapter_palette[2], adapter_palette[4], adapter_palette[6] }));

    EXPECT_EQ(first.same_picture_since, 0U);
    const Frame& unchanged = builder.update(f.screen);
    EXPECT_FALSE(unchanged.picture_changed);
    EXPECT_EQ(unchanged.same_picture_since, 1U);
    f.screen.plot_pixel(5, 17, 0);
    f.screen.plot_pixel(319, 199, 1);
    const Frame& next = builder.update(f.screen);
    EXPECT_FALSE(next.everything_changed);
    EXPECT_TRUE(next.picture_changed);
    EXPECT_EQ(changed_rows(next), 2);
    EXPECT_EQ(next.changed_rows[17], 1);
    EXPECT_EQ(next.changed_rows[199], 1);
    EXPECT_EQ(next.dots.at(319, 199), 1);
    EXPECT_EQ(next.number, 3U);
    // Frames 1 and 2 showed the same picture: the rows changed since either.
    EXPECT_EQ(next.same_picture_since, 1U);
    EXPECT_TRUE(follows_shown(next, 1));
    EXPECT_TRUE(follows_shown(next, 2));
    EXPECT_FALSE(follows_shown(next, 0));
    EXPECT_FALSE(follows_shown(next, 3));
    f.screen.plot_pixel(6, 18, 0);
    EXPECT_EQ(builder.update(f.screen).same_picture_since, 3U);
    EXPECT_FALSE(follows_shown(builder.frame(), 2)) << "frame 3 changed what 2 showed";

    f.screen.set_colours(1, 1, {});
    EXPECT_TRUE(builder.update(f.screen).everything_changed);
}

TEST(FrameTest, TextFramesDrawTheCellsInTheirColoursAndKeepTheCursorApart)
{
    testing::FakeMachine machine(StartupDisplay { AdapterMode::Text80, TextCursor { 1, 1 } });
    Screen screen(machine);
    FrameBuilder builder(cp866_font());
    // 80 columns of 8 dots. This update also takes in the blank screen, so the next one reports
    // only what is written below.
    EXPECT_EQ(builder.update(screen).dots.width, 640);
    locate(screen, 3, 2);
    screen.set_text_attribute(0x1E);
    write_text(screen, "\xDB");
    screen.set_display_cursor_visible(true);
    const Frame& frame = builder.update(screen);
    EXPECT_FALSE(frame.graphics);
    EXPECT_EQ(changed_rows(frame), 8); // the eight dot rows of text row 3
    // Rows and columns count from 1, so the cell at row 3, column 2 starts at dot (8, 16). Colour
    // 14 is the low half of attribute 0x1E.
    EXPECT_EQ(frame.dots.at(8 + 3, 16 + 3), 14); // the full block in yellow
    EXPECT_EQ(frame.dots.palette.size(), 16U);
    EXPECT_EQ(frame.cell(3, 2).code, 0xDB);
    EXPECT_TRUE(frame.cursor_changed);
    // Writing one character at column 2 moved the cursor on to column 3.
    EXPECT_EQ(frame.cursor, (CursorMark { true, 3, 3, 7 }));
    // The cursor is not in the dots: a back end draws it as it blinks.
    EXPECT_EQ(frame.dots.at(16, 23), 0);
    // Drawn on a copy, so the frame's own dots stay free of the cursor. Dot (16, 23) is the bottom
    // left of the cursor's cell.
    Picture with_cursor = frame.dots;
    draw_cursor(with_cursor, frame.cursor);
    EXPECT_EQ(with_cursor.at(16, 23), 7);

    screen.set_text_cursor(TextCursor { 4, 1 });
    const Frame& moved = builder.update(screen);
    EXPECT_FALSE(moved.picture_changed);
    EXPECT_TRUE(moved.cursor_changed);
}

TEST(FrameTest, TextOfTheGraphicsScreenReadsTheGlyphsInTheTextColour)
{
    testing::GraphicsFixture f;
    locate(f.screen, 10, 4);
    write_text(f.screen, "Demo \x8A");
    f.screen.plot_pixel(8 * 39 + 3, 8 * 24 + 3, 1); // a cell that is no glyph
    // The expected line ends right after the last letter, so trailing blanks are dropped. Byte
    // 0x8A comes back as its Unicode letter, and the cell matching no glyph as a shade character.
    const std::string text = text_of(frame_of(f.screen, cp866_font()), cp866_font());
    EXPECT_NE(text.find("\n   Demo \u041A\n"), std::string::npos);
    EXPECT_NE(text.find(std::string(39, ' ') + "\u2592\n"), std::string::npos);
}

TEST(FrameTest, TheGlyphIndexFindsWhatTheSearchCodeByCodeFinds)
{
    // Every code in a cell of its own, read in a font where two codes share
    // a glyph and one more is blank; a cell in another colour, one in the
    // text colour that is no glyph.
    Font font = cp866_font();
    std::copy_n(&font['A' * 8], 8, &font[200 * 8]);
    std::fill_n(&font[7 * 8], 8, std::uint8_t { 0 });
    testing::GraphicsFixture f;
    f.screen.set_text_colour(3);
    for (int code = 0; code < 256; ++code)
        f.screen.draw_glyph(1 + code / 40, 1 + code % 40, static_cast<std::uint8_t>(code));
    f.screen.plot_pixel(8 * 10 + 2, 8 * 20 + 5, 1);
    f.screen.plot_pixel(8 * 11 + 2, 8 * 20 + 5, 3);
    const Frame frame = frame_of(f.screen, font);
    const GlyphIndex index(font);
    EXPECT_TRUE(index.indexes(font));
    EXPECT_FALSE(index.indexes(cp866_font()));
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 40; ++column)
            ASSERT_EQ(index.code_of(frame, row, column), glyph_in_cell(frame, font, row, column))
                << row << ", " << column;
    }
    // The screen draws the machine's own glyphs: its A is the lowest of the
    // codes that have it, its blank the space, its glyph 200 none of this font.
    EXPECT_EQ(index.code_of(frame, 1 + 'A' / 40, 1 + 'A' % 40), 'A');
    EXPECT_EQ(index.code_of(frame, 1, 1), ' ');
    EXPECT_EQ(index.code_of(frame, 1 + 200 / 40, 1 + 200 % 40), -1);
    EXPECT_EQ(index.code_of(frame, 21, 11), -1);
    EXPECT_EQ(index.code_of(frame, 21, 12), -1);
}

// A 4-pixel graphics screen in the demo's colours, seen on every monitor:
// the exact RGB of each dot, and the frame's palette for all sixteen.
TEST(FrameTest, EveryMonitorLookShowsItsOwnColoursOfTheSameDots)
{
    testing::GraphicsFixture f;
    for (int x = 0; x < 4; ++x)
        f.screen.plot_pixel(x, 0, static_cast<ColourIndex>(x));
    struct Case {
        MonitorLook look;
        std::array<Rgb, 4> dots; // black, green, red, colour 6
        Rgb white;
    };
    const Case cases[] = {
        { { Monitor::Colour, Colour6::Brown }, { { { 0, 0, 0 }, { 0, 0xAA, 0 }, { 0xAA, 0, 0 }, { 0xAA, 0x55, 0 } } },
            { 0xFF, 0xFF, 0xFF } },
        { { Monitor::Colour, Colour6::DarkYellow },
            { { { 0, 0, 0 }, { 0, 0xAA, 0 }, { 0xAA, 0, 0 }, { 0xAA, 0xAA, 0 } } }, { 0xFF, 0xFF, 0xFF } },
        // Luminances: red 51, green 100, brown 101, dark yellow 151: red at a
        // third of the phosphor, green at two thirds, colour 6 at all of it.
        { { Monitor::Green, Colour6::Brown }, { { { 0, 0, 0 }, { 34, 170, 34 }, { 17, 85, 17 }, { 51, 255, 51 } } },
            { 0x33, 0xFF, 0x33 } },
        { { Monitor::Amber, Colour6::Brown }, { { { 0, 0, 0 }, { 170, 117, 0 }, { 85, 59, 0 }, { 255, 176, 0 } } },
            { 0xFF, 0xB0, 0x00 } },
        { { Monitor::White, Colour6::DarkYellow },
            { { { 0, 0, 0 }, { 170, 170, 170 }, { 85, 85, 85 }, { 255, 255, 255 } } }, { 0xFF, 0xFF, 0xFF } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.look.monitor) * 10 + static_cast<int>(c.look.colour6));
        FrameBuilder builder(cp866_font(), look_palette(c.look));
        const Frame& frame = builder.update(f.screen);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(frame.dots.palette[frame.dots.at(x, 0)], c.dots[static_cast<std::size_t>(x)]) << x;
        EXPECT_EQ(frame.palette[15], c.white);
        // Shots and recordings take the adapter's colours back from the same frame.
        const Frame adapter = in_palette(frame, adapter_palette);
        EXPECT_EQ(adapter.dots.palette,
            (std::vector<Rgb> { adapter_palette[0], adapter_palette[2], adapter_palette[4], adapter_palette[6] }));
        EXPECT_EQ(adapter.dots.indices, frame.dots.indices);
    }
}

// On every monochrome monitor, the four colours that each palette shows
// together (black background) are levels far apart, and the brightest of
// them is the phosphor at full brightness: the picture stays readable.
TEST(FrameTest, EachPaletteShowsFourDistinctLevelsOnAMonochromeMonitor)
{
    // Of 255 for the phosphor at full brightness: nearly a third.
    constexpr int least_apart = 80;
    for (const Monitor monitor : { Monitor::Green, Monitor::Amber, Monitor::White }) {
        for (const Colour6 colour6 : { Colour6::Brown, Colour6::DarkYellow }) {
            const Palette shown = look_palette({ monitor, colour6 });
            for (const auto& numbers : palette_colour_numbers) {
                SCOPED_TRACE(std::to_string(static_cast<int>(monitor)) + "/" + std::to_string(static_cast<int>(colour6))
                    + ", colours from " + std::to_string(numbers[0]));
                std::vector<int> levels { luminance_of(shown[0]) };
                for (const std::size_t number : numbers)
                    levels.push_back(luminance_of(shown[number]));
                std::sort(levels.begin(), levels.end());
                for (std::size_t i = 1; i < levels.size(); ++i)
                    EXPECT_GE(levels[i] - levels[i - 1], least_apart * luminance_of(phosphor_of(monitor)) / 255);
                const std::size_t brightest = *std::max_element(numbers.begin(), numbers.end(),
                    [&](std::size_t a, std::size_t b) { return luminance_of(shown[a]) < luminance_of(shown[b]); });
                EXPECT_EQ(shown[brightest], phosphor_of(monitor));
            }
        }
    }
}

TEST(FrameTest, AChangeOfPaletteRedrawsEverything)
{
    testing::GraphicsFixture f;
    FrameBuilder builder(cp866_font());
    builder.update(f.screen);
    // Uses up the full redraw of the first frame, so the one below can only come from the new
    // palette.
    EXPECT_FALSE(builder.update(f.screen).everything_changed);
    const Palette green_palette = look_palette({ Monitor::Green, Colour6::Brown });
    builder.set_palette(green_palette);
    const Frame& green = builder.update(f.screen);
    EXPECT_TRUE(green.everything_changed);
    EXPECT_EQ(green.dots.palette[2], green_palette[green.colour_numbers[2]]);
    EXPECT_NE(green.dots.palette[2], adapter_palette[green.colour_numbers[2]]);
}

} // namespace
} // namespace ormit::platform
