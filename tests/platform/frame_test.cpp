#include "platform/frame.hpp"

#include "platform/font.hpp"
#include "screen/console.hpp"
#include "support/fake_machine.hpp"

#include <gtest/gtest.h>

namespace ormit::platform {
namespace {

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

    EXPECT_FALSE(builder.update(f.screen).picture_changed);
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

    f.screen.set_colours(1, 1, {});
    EXPECT_TRUE(builder.update(f.screen).everything_changed);
}

TEST(FrameTest, TextFramesDrawTheCellsInTheirColoursAndKeepTheCursorApart)
{
    testing::FakeMachine machine(StartupDisplay { AdapterMode::Text80, TextCursor { 1, 1 } });
    Screen screen(machine);
    FrameBuilder builder(cp866_font());
    EXPECT_EQ(builder.update(screen).dots.width, 640);
    locate(screen, 3, 2);
    screen.set_text_attribute(0x1E);
    write_text(screen, "\xDB");
    screen.set_display_cursor_visible(true);
    const Frame& frame = builder.update(screen);
    EXPECT_FALSE(frame.graphics);
    EXPECT_EQ(changed_rows(frame), 8); // the eight dot rows of text row 3
    EXPECT_EQ(frame.dots.at(8 + 3, 16 + 3), 14); // the full block in yellow
    EXPECT_EQ(frame.dots.palette.size(), 16U);
    EXPECT_EQ(frame.cell(3, 2).code, 0xDB);
    EXPECT_TRUE(frame.cursor_changed);
    EXPECT_EQ(frame.cursor, (CursorMark { true, 3, 3, 7 }));
    // The cursor is not in the dots: a back end draws it as it blinks.
    EXPECT_EQ(frame.dots.at(16, 23), 0);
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
    const std::string text = text_of(frame_of(f.screen, cp866_font()), cp866_font());
    EXPECT_NE(text.find("\n   Demo \u041A\n"), std::string::npos);
    EXPECT_NE(text.find(std::string(39, ' ') + "\u2592\n"), std::string::npos);
}

} // namespace
} // namespace ormit::platform
