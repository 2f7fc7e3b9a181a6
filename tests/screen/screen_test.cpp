/*
 * Exercises Screen in its text and graphics modes: mode switches, colours, pixels, coordinates,
 * clearing, the key line, glyphs, cell inversion and the end of the program. The usual course is
 * to dirty the screen or its settings with values unlike the expected ones, make one call, and
 * read back what changed and what had to stay. Calls that may fail go through error_of, which
 * yields the error number or nothing, and calls that end the program go through end_status_of.
 * Text positions count from 1 as row and column, pixels from 0 as x and y.
 */
#include "screen/screen.hpp"

#include "screen/console.hpp"
#include "support/fake_machine.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace ormit {
namespace {

// The bits of a single and back (std::bit_cast is not in every library the
// tests are built with).
SingleReal float_of_bits(std::uint32_t bits)
{
    SingleReal value = 0.0F;
    // Copies the pattern unchanged, so NaNs and infinities can be made from their bits as well.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
std::uint32_t bits_of_float(SingleReal value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

using testing::end_status_of;
using testing::error_of;
using testing::FakeMachine;
using testing::GraphicsFixture;

constexpr auto illegal = ErrorNumber::IllegalFunctionCall;
// Half of 320 by 200: where the graphics cursor stands after a mode is set or the screen is
// cleared.
constexpr ScreenPoint centre { 160, 100 };

// Gives the display colours behind pixel values 0 to 3 in that order, so one comparison covers the
// background, the palette and the brightness together.
std::array<int, 4> shown_colours(const Screen& screen)
{
    return { screen.shown_colour(0), screen.shown_colour(1), screen.shown_colour(2), screen.shown_colour(3) };
}

void fill_picture(Screen& screen, ColourIndex colour)
{
    for (int y = 0; y < screen_height; ++y)
        screen.fill_span(y, 0, screen_width - 1, colour);
}

// Every text cell holds a byte that tells its row and column apart.
void fill_cells(Screen& screen)
{
    // The letter comes from (row + column) % 26: cell (3, 3) holds 'A' + 6 and cell (10, 1) holds
    // 'A' + 11, which the tests below rely on. A letter is never a blank, so a cleared cell can be
    // told from an untouched one. The loop covers the widest grid, whatever the width in force.
    for (int row = 1; row <= text_rows; ++row) {
        for (int column = 1; column <= max_text_columns; ++column)
            screen.set_cell(row, column, TextCell { static_cast<std::uint8_t>('A' + (row + column) % 26), 0x1E });
    }
}

bool cells_all_blank(const Screen& screen, int first_row, int last_row)
{
    // Looks at the character codes alone, not at the attributes, and only as far as the current
    // width, which differs between 40 and 80 columns.
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = 1; column <= screen.text_columns(); ++column) {
            if (screen.cell(row, column).code != ' ')
                return false;
        }
    }
    return true;
}

// The pixels of one character cell, row by row.
std::array<ColourIndex, 64> cell_pixels(const Screen& screen, int row, int column)
{
    // Text positions start at 1 and cells are 8 by 8 pixels, so row 13, column 21 begins at x =
    // 160, y = 96. Pixel (i, j) of the cell goes to index j * 8 + i.
    std::array<ColourIndex, 64> pixels {};
    for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 8; ++i)
            pixels[static_cast<std::size_t>(j * 8 + i)] = screen.read_pixel(8 * (column - 1) + i, 8 * (row - 1) + j);
    }
    return pixels;
}

TEST(ScreenTest, PlotAndReadPackLeftmostPixelHigh)
{
    GraphicsFixture f;
    f.screen.plot_pixel(0, 0, 3);
    f.screen.plot_pixel(5, 0, 2);
    // Four pixels share a byte, two bits each. Pixel 0 sits in the top two bits, so colour 3 gives
    // 0xC0. Pixel 5 is the second one of byte 1, so colour 2 lands in bits 5 and 4 and gives 0x20.
    EXPECT_EQ(f.screen.bytes()[0], 0xC0);
    EXPECT_EQ(f.screen.bytes()[1], 0x20);
    EXPECT_EQ(f.screen.read_pixel(5, 0), 2);
}

TEST(ScreenTest, PlotKeepsTheOtherPixelsOfItsByte)
{
    GraphicsFixture f;
    f.screen.fill_span(7, 0, 7, 2); // bytes 0xAA 0xAA
    f.screen.plot_pixel(5, 7, 1);
    EXPECT_EQ(f.screen.row_bytes(7)[0], 0xAA);
    // The byte was 10 10 10 10 in binary; setting its second pixel to 1 makes it 10 01 10 10,
    // which is 0x9A.
    EXPECT_EQ(f.screen.row_bytes(7)[1], 0x9A);
    f.screen.plot_pixel(319, 199, 3);
    // The bottom right pixel occupies the lowest two bits of the very last byte.
    EXPECT_EQ(f.screen.bytes()[screen_bytes - 1], 0x03);
}

TEST(ScreenTest, StartsInTheTextModeItFindsWithTheCursorWhereItWas)
{
    FakeMachine machine({ AdapterMode::Text40, TextCursor { 5, 7 } });
    Screen screen(machine);
    EXPECT_FALSE(screen.is_graphics());
    EXPECT_EQ(screen.text_columns(), 40);
    EXPECT_EQ(screen.text_cursor(), (TextCursor { 5, 7 }));
    EXPECT_EQ(screen.text_attribute(), 7);
    EXPECT_FALSE(screen.key_line_shown());
    EXPECT_FALSE(screen.display_cursor_visible());
}

TEST(ScreenTest, AStartUpCursorOutsideTheGridIsKeptInside)
{
    struct Case {
        TextCursor reported;
        TextCursor kept;
    };
    // Row and column are limited separately: 40 becomes 25 and 100 becomes 80, while in the last
    // case the row 25 is kept and only the column 81 moves.
    for (const Case c :
        { Case { { 40, 100 }, { 25, 80 } }, Case { { 0, 0 }, { 1, 1 } }, Case { { 25, 81 }, { 25, 80 } } }) {
        FakeMachine machine({ AdapterMode::Text80, c.reported });
        Screen screen(machine);
        EXPECT_EQ(screen.text_cursor(), c.kept);
    }
}

TEST(SetScreenModeTest, RefusedModeNumbersChangeNothing)
{
    for (const int mode : { -1, -32768, 3, 4, 5, 6, 13, 255, 32767 }) {
        SCOPED_TRACE(mode);
        FakeMachine machine;
        Screen screen(machine);
        fill_cells(screen);
        // A cell that still holds its letter shows that the refusal came before any clearing.
        const TextCell before = screen.cell(3, 3);
        EXPECT_EQ(error_of([&] { screen.set_screen_mode(mode, 0); }), illegal);
        EXPECT_EQ(screen.adapter_mode(), AdapterMode::Text80);
        EXPECT_EQ(screen.cell(3, 3), before);
    }
}

TEST(SetScreenModeTest, ModesTheDisplayCannotShowAreRefused)
{
    // Mode 2 and the modes of later adapters exist but cannot be shown here.
    for (const int mode : { 2, 7, 8, 9, 10, 11, 12 }) {
        SCOPED_TRACE(mode);
        FakeMachine machine;
        Screen screen(machine);
        fill_cells(screen);
        EXPECT_EQ(error_of([&] { screen.set_screen_mode(mode, 0); }), illegal);
        EXPECT_FALSE(screen.is_graphics());
        EXPECT_EQ(screen.cell(3, 3).code, 'A' + 6);
    }
}

TEST(SetScreenModeTest, PagesOtherThanZeroAreRefusedOnceTheModeIsSetUp)
{
    struct Case {
        OptionalInt active;
        OptionalInt visible;
    };
    // An empty value stands for an argument left out. One wrong page is enough for the error,
    // whether it is the active or the visible one.
    for (const Case c : { Case { 1, {} }, Case { {}, 1 }, Case { -1, 0 }, Case { 0, 7 } }) {
        FakeMachine machine;
        Screen screen(machine);
        EXPECT_EQ(error_of([&] { screen.set_screen_mode(1, 0, c.active, c.visible); }), illegal);
        // Unlike a refused mode number, a refused page leaves the new mode in force: the error
        // comes after the switch, so the width is already 40.
        EXPECT_EQ(screen.adapter_mode(), AdapterMode::Graphics320);
        EXPECT_EQ(screen.text_columns(), 40);
    }
    FakeMachine machine;
    Screen screen(machine);
    EXPECT_EQ(error_of([&] { screen.set_screen_mode(1, 0, 0, 0); }), std::nullopt);
}

TEST(SetScreenModeTest, SwitchToGraphicsStartsAFreshPicture)
{
    FakeMachine machine({ AdapterMode::Text80, TextCursor { 12, 30 } });
    Screen screen(machine);
    // The attribute and the draw colour are moved away from 7 and 3, so the checks below show that
    // the switch resets them.
    screen.set_text_attribute(0x1E);
    screen.draw_state().draw_colour = 1;
    screen.set_screen_mode(1, 0);

    EXPECT_TRUE(screen.is_graphics());
    EXPECT_EQ(screen.adapter_mode(), AdapterMode::Graphics320);
    for (const std::uint8_t byte : screen.bytes())
        ASSERT_EQ(byte, 0);
    EXPECT_EQ(screen.background(), 0);
    EXPECT_EQ(screen.palette(), 1);
    EXPECT_TRUE(screen.bright());
    EXPECT_EQ(screen.text_attribute(), 7);
    EXPECT_EQ(screen.text_cursor(), (TextCursor { 1, 1 }));
    EXPECT_EQ(screen.text_columns(), 40);
    EXPECT_EQ(screen.graphics_cursor(), centre);
    EXPECT_EQ(screen.text_colour(), 3);
    EXPECT_EQ(screen.fill_colour(), 3);
    EXPECT_EQ(screen.draw_state().draw_colour, 3);
    // Black, light cyan, light magenta and white before any set_colours.
    EXPECT_EQ(shown_colours(screen), (std::array { 0, 11, 13, 15 }));
}

TEST(SetScreenModeTest, SameModeKeepsThePictureAndReloadsTheSettings)
{
    GraphicsFixture f;
    Screen& screen = f.screen;
    // Giving a background also turns bright off, which is why bright is expected to be false after
    // the mode is set again.
    screen.set_colours(1, 1, 2);
    screen.plot_pixel(10, 10, 2);
    screen.set_text_cursor(TextCursor { 7, 9 });
    screen.set_graphics_cursor(ScreenPoint { 3, 4 });
    screen.draw_state().draw_colour = 1;

    screen.set_screen_mode(1, 0);

    // Setting the mode already in force splits the state in two. Pixels, background, palette,
    // brightness and text cursor survive, while the graphics cursor and the text, fill and draw
    // colours go back to their starting values.
    EXPECT_EQ(screen.read_pixel(10, 10), 2);
    EXPECT_EQ(screen.background(), 1);
    EXPECT_EQ(screen.palette(), 1);
    EXPECT_FALSE(screen.bright());
    EXPECT_EQ(screen.text_cursor(), (TextCursor { 7, 9 }));
    EXPECT_EQ(screen.graphics_cursor(), centre);
    EXPECT_EQ(screen.text_colour(), 3);
    EXPECT_EQ(screen.fill_colour(), 3);
    EXPECT_EQ(screen.draw_state().draw_colour, 3);
}

TEST(SetScreenModeTest, ColourBurstOffIsAnotherMode)
{
    GraphicsFixture f;
    f.screen.plot_pixel(10, 10, 2);
    // In mode 1 a second argument of 0 means Graphics320 and 1 means Graphics320Mono. These count
    // as different modes, so the picture is cleared although both are graphics.
    f.screen.set_screen_mode(1, 1);
    EXPECT_EQ(f.screen.adapter_mode(), AdapterMode::Graphics320Mono);
    EXPECT_EQ(f.screen.read_pixel(10, 10), 0);
    EXPECT_TRUE(f.screen.is_graphics());
}

TEST(SetScreenModeTest, TextModeOfTheCurrentWidth)
{
    FakeMachine machine;
    Screen screen(machine);
    fill_cells(screen);
    // The colour text mode of 80 columns is already in force: nothing is cleared.
    screen.set_screen_mode(0, 1);
    EXPECT_EQ(screen.adapter_mode(), AdapterMode::Text80);
    EXPECT_EQ(screen.cell(3, 3).code, 'A' + 6);
    // On the graphics screen the width is 40.
    screen.set_screen_mode(1, 0);
    // Coming from 40 columns, the same call that kept Text80 above now yields Text40; the width in
    // force decides, not the one the program started with.
    screen.set_screen_mode(0, 1);
    EXPECT_EQ(screen.adapter_mode(), AdapterMode::Text40);
    EXPECT_EQ(screen.text_columns(), 40);
    EXPECT_FALSE(screen.is_graphics());
}

TEST(SetColoursTest, ColoursShownAfterEachCall)
{
    struct Case {
        const char* what;
        OptionalInt background;
        OptionalInt palette;
        std::array<int, 4> shown;
    };
    // Every case starts from a fresh mode 1, which shows 0, 11, 13, 15. The background keeps its
    // low four bits: 17 becomes 1 and -1 becomes 15. The palette keeps its lowest bit: 2 becomes
    // 0, while 3 and -1 become 1. Any background given takes the other three colours down by 8,
    // and neither 17 nor -1 brings the bright ones back.
    const Case cases[] = {
        { "the demo's call", 0, 0, { 0, 2, 4, 6 } },
        { "palette alone keeps bright", {}, 0, { 0, 10, 12, 14 } },
        { "background alone turns bright off", 0, {}, { 0, 3, 5, 7 } },
        { "background 17 is blue", 17, 0, { 1, 2, 4, 6 } },
        { "background -1 is white", -1, 0, { 15, 2, 4, 6 } },
        { "palette 2 is palette 0", 0, 2, { 0, 2, 4, 6 } },
        { "palette 3 is palette 1", 0, 3, { 0, 3, 5, 7 } },
        { "palette -1 is palette 1", {}, -1, { 0, 11, 13, 15 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMachine machine;
        Screen screen(machine);
        screen.set_screen_mode(1, 0);
        screen.set_colours(c.background, c.palette, {});
        EXPECT_EQ(shown_colours(screen), c.shown);
    }
}

TEST(SetColoursTest, ColoursAreOfTheDisplayNotOfThePixels)
{
    GraphicsFixture f;
    f.screen.plot_pixel(0, 0, 3);
    const std::uint8_t byte = f.screen.bytes()[0];
    f.screen.set_colours({}, 1, {});
    EXPECT_EQ(f.screen.bytes()[0], byte);
    // Pixel value 3 shows as 7 and not 15: a palette given alone leaves the brightness as it was,
    // and the fixture has bright off.
    EXPECT_EQ(f.screen.shown_colour(f.screen.read_pixel(0, 0)), 7);
}

TEST(SetColoursTest, TextColourKeepsItsLowTwoBits)
{
    // Keeping two bits means that nothing is refused: 6 is 110 in binary and becomes 2, and -1 has
    // all bits set and becomes 3.
    for (const auto& [given, kept] :
        std::array<std::pair<int, int>, 5> { { { 4, 0 }, { -1, 3 }, { 6, 2 }, { 5, 1 }, { 2, 2 } } }) {
        GraphicsFixture f;
        f.screen.set_colours({}, {}, given);
        EXPECT_EQ(f.screen.text_colour(), kept) << given;
        EXPECT_EQ(colour_from(given), kept) << given;
    }
}

TEST(ConvertPointTest, RoundsHalvesToEvenAndRefusesWhatDoesNotFit)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        SingleReal value;
        std::optional<std::int16_t> rounded; // no value: error 6
    };
    // The range is judged after rounding. -32768.5 goes to the even -32768 and fits, whereas
    // 32767.5 goes to the even 32768 and does not.
    const Case cases[] = {
        // clang-format off
        { 0.5F, 0 }, { 1.5F, 2 }, { 2.5F, 2 }, { 3.5F, 4 }, { -0.5F, 0 }, { -1.5F, -2 }, { -2.5F, -2 },
        { 2.4F, 2 }, { 2.6F, 3 }, { -2.6F, -3 }, { 32767.4F, 32767 }, { -32768.5F, -32768 },
        { 32767.5F, {} }, { -32768.6F, {} }, { 40000.0F, {} }, { nan, {} }, { infinity, {} }, { -infinity, {} },
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each value is tried once as x and once as y, with a harmless 7 on the other axis, so
        // both must follow the same rule.
        for (const bool as_y : { false, true }) {
            GraphicsFixture f;
            const SingleReal x = as_y ? 7.0F : c.value;
            const SingleReal y = as_y ? c.value : 7.0F;
            if (c.rounded) {
                const ScreenPoint point = f.screen.convert_point(x, y);
                EXPECT_EQ(as_y ? point.y : point.x, *c.rounded);
                EXPECT_EQ(f.screen.graphics_cursor(), point);
            } else {
                EXPECT_EQ(error_of([&] { f.screen.convert_point(x, y); }), ErrorNumber::Overflow);
                // A failed conversion leaves the graphics cursor where it was.
                EXPECT_EQ(f.screen.graphics_cursor(), centre);
            }
        }
    }
}

// The coordinate rule against rounding in double precision, step by step
// (floor, then a half to the even neighbour): every 16411th bit pattern of
// single precision (NaNs, infinities, tiny and huge numbers among them) and
// every half and its neighbours around the 16-bit range.
TEST(ConvertPointTest, RoundsEveryNumberAsDoublePrecisionRoundingDoes)
{
    const auto stepwise = [](SingleReal value) -> std::optional<std::int16_t> {
        const auto wide = static_cast<double>(value);
        double rounded = std::floor(wide);
        const double rest = wide - rounded;
        // A rest of exactly one half goes up only from an odd floor. For -2.5 the floor is -3 and
        // the rest 0.5; fmod gives -1, which is not zero, so the result is -2.
        if (rest > 0.5 || (rest == 0.5 && std::fmod(rounded, 2.0) != 0.0))
            rounded += 1.0;
        // Written as a negated range so that a NaN, for which both comparisons are false, also
        // counts as not fitting.
        if (!(rounded >= -32768.0 && rounded <= 32767.0))
            return std::nullopt;
        return static_cast<std::int16_t>(rounded);
    };
    std::vector<SingleReal> values;
    // The counter has 64 bits because a 32-bit one would wrap round and never pass the upper
    // limit.
    for (std::uint64_t bits = 0; bits <= 0xFFFF'FFFFU; bits += 16411)
        values.push_back(float_of_bits(static_cast<std::uint32_t>(bits)));
    for (int whole = -33000; whole <= 33000; ++whole) {
        const SingleReal half = static_cast<SingleReal>(whole) + 0.5F;
        // The second limit, twice the half, lies further from zero on either side, so each half is
        // joined by its nearest neighbour towards zero and its nearest one away from it.
        values.insert(values.end(), { half, std::nextafter(half, 0.0F), std::nextafter(half, 2.0F * half) });
    }
    // One fixture can serve all the values, since absolute points do not depend on the cursor that
    // the previous conversion moved.
    GraphicsFixture f;
    int differ = 0;
    for (const SingleReal value : values) {
        std::optional<std::int16_t> converted;
        const std::optional<ErrorNumber> error = error_of([&] { converted = f.screen.convert_point(value, 0.0F).x; });
        // When the call fails, the assignment never happens and converted stays empty, which is
        // also how stepwise marks a number that does not fit. Any error other than an overflow
        // stops the test here.
        ASSERT_TRUE(error == ErrorNumber::Overflow || converted.has_value());
        // Counts every difference but prints only the first five, as a wrong rule could fail for
        // thousands of values.
        if (converted != stepwise(value) && ++differ <= 5)
            ADD_FAILURE() << "value " << value << " bits " << std::hex << bits_of_float(value);
    }
    EXPECT_EQ(differ, 0);
}

TEST(ConvertPointTest, RelativePointsAddTheCursorAndEveryPointBecomesIt)
{
    GraphicsFixture f;
    // The cursor starts in the centre, so the relative point is 160 + 10 and 100 - 5.
    EXPECT_EQ(f.screen.convert_point(10.0F, -5.0F, true), (ScreenPoint { 170, 95 }));
    EXPECT_EQ(f.screen.graphics_cursor(), (ScreenPoint { 170, 95 }));

    const ScreenPoint off = f.screen.convert_point(400.0F, -20.0F);
    // Points off the screen are converted and kept as the cursor; only point_on_screen tells them
    // apart.
    EXPECT_EQ(off, (ScreenPoint { 400, -20 }));
    EXPECT_EQ(f.screen.graphics_cursor(), off);
    EXPECT_FALSE(Screen::point_on_screen(off.x, off.y));

    // A relative point is checked before the sum, and the sum is 16-bit.
    f.screen.set_graphics_cursor(ScreenPoint { 32767, -32768 });
    // Both sums wrap round: 32767 + 1 becomes -32768, and -32768 - 1 becomes 32767.
    EXPECT_EQ(f.screen.convert_point(1.0F, -1.0F, true), (ScreenPoint { -32768, 32767 }));
    // The cursor's x is now -32768, so the sum would be 0 and would fit. The error comes from
    // 32768 itself, which is too large before anything is added.
    EXPECT_EQ(error_of([&] { f.screen.convert_point(32768.0F, 0.0F, true); }), ErrorNumber::Overflow);
}

TEST(ScreenTest, PointOnScreenIsTheFixedRectangle)
{
    struct Case {
        int x, y;
        bool on;
    };
    for (const Case c : { Case { 0, 0, true }, Case { 319, 199, true }, Case { 319, 0, true }, Case { 0, 199, true },
             Case { -1, 0, false }, Case { 0, -1, false }, Case { 320, 0, false }, Case { 0, 200, false },
             Case { -32768, -32768, false }, Case { 32767, 100, false } })
        EXPECT_EQ(Screen::point_on_screen(c.x, c.y), c.on) << c.x << "," << c.y;
}

TEST(ClearScreenTest, GraphicsClearsEveryPixelAndHomesBothCursors)
{
    GraphicsFixture f;
    Screen& screen = f.screen;
    screen.set_colours(1, 1, 2);
    fill_picture(screen, 3);
    screen.set_text_cursor(TextCursor { 20, 30 });
    // A cursor far off the screen must come back to the centre too.
    screen.set_graphics_cursor(ScreenPoint { -5, 500 });

    screen.clear_screen();

    for (const std::uint8_t byte : screen.bytes())
        ASSERT_EQ(byte, 0);
    EXPECT_EQ(screen.graphics_cursor(), centre);
    EXPECT_EQ(screen.text_cursor(), (TextCursor { 1, 1 }));
    // Clearing wipes the pixels but leaves the colour settings alone.
    EXPECT_EQ(screen.background(), 1);
    EXPECT_EQ(screen.palette(), 1);
    EXPECT_EQ(screen.text_colour(), 2);
}

TEST(ClearScreenTest, TextFillsTheRowsWithBlanksInTheAttribute)
{
    FakeMachine machine({ AdapterMode::Text80, TextCursor { 9, 9 } });
    Screen screen(machine);
    fill_cells(screen);
    // The cells were filled with attribute 0x1E, so finding 0x17 shows that the clear writes the
    // attribute in force along with the blanks.
    screen.set_text_attribute(0x17);
    screen.clear_screen();
    for (int row = 1; row <= text_rows; ++row) {
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(screen.cell(row, column), (TextCell { ' ', 0x17 })) << row << "," << column;
    }
    EXPECT_EQ(screen.text_cursor(), (TextCursor { 1, 1 }));
}

TEST(KeyLineTest, WhileShownRowTwentyFiveIsKeptUntilTheLineGoesOff)
{
    FakeMachine machine;
    Screen screen(machine);
    fill_cells(screen);
    // Row 25, column 1 holds 'A', since 26 % 26 is 0. Turning the line on does not overwrite it,
    // so it serves as the mark for a row left alone.
    const TextCell label = screen.cell(25, 1);

    // Off already: nothing changes.
    screen.key_line_off();
    EXPECT_EQ(screen.cell(25, 1), label);

    screen.key_line_on();
    screen.clear_screen();
    EXPECT_TRUE(cells_all_blank(screen, 1, 24));
    EXPECT_EQ(screen.cell(25, 1), label);

    screen.key_line_off();
    EXPECT_FALSE(screen.key_line_shown());
    EXPECT_EQ(screen.cell(25, 1), (TextCell { ' ', 7 }));
    // With the line off, row 25 can be used for text again.
    EXPECT_EQ(error_of([&] { locate(screen, 25, 1); }), std::nullopt);
}

TEST(KeyLineTest, OffOnTheGraphicsScreenClearsOnlyRowTwentyFive)
{
    GraphicsFixture f;
    fill_picture(f.screen, 2);
    f.screen.key_line_on();
    f.screen.key_line_off();
    // Row 25 covers the pixel rows from 24 * 8 = 192 to 199.
    for (int y = 0; y < screen_height; ++y)
        ASSERT_EQ(f.screen.read_pixel(100, y), y < 192 ? 2 : 0) << y;
}

TEST(DrawGlyphTest, CellTakesTheGlyphInTheTextColourOnColourZero)
{
    GraphicsFixture f;
    Screen& screen = f.screen;
    // The cell starts out in colour 1, so the unset bits of a glyph must really be written as 0
    // and not just skipped.
    fill_picture(screen, 1);
    screen.set_colours({}, {}, 2);
    const Font& font = platform::cp866_font();
    for (int code = 0; code < 256; ++code) {
        screen.draw_glyph(13, 21, static_cast<std::uint8_t>(code));
        const auto pixels = cell_pixels(screen, 13, 21);
        for (int j = 0; j < 8; ++j) {
            for (int i = 0; i < 8; ++i) {
                // The font holds eight bytes for each code, one per pixel row, with the leftmost
                // pixel in the highest bit.
                const bool set = (font[static_cast<std::size_t>(code * 8 + j)] & (0x80 >> i)) != 0;
                ASSERT_EQ(pixels[static_cast<std::size_t>(j * 8 + i)], set ? 2 : 0) << code << " " << i << "," << j;
            }
        }
    }
    // The neighbours keep their picture.
    EXPECT_EQ(screen.read_pixel(159, 100), 1);
    // The cell spans x from 160 to 167 and y from 96 to 103; these pixels lie just outside its
    // edges.
    EXPECT_EQ(screen.read_pixel(168, 100), 1);
    EXPECT_EQ(screen.read_pixel(165, 95), 1);
    EXPECT_EQ(screen.read_pixel(165, 104), 1);
}

TEST(DrawGlyphTest, SpaceClearsTheCellAndTheLastCellStaysInsideTheScreen)
{
    GraphicsFixture f;
    Screen& screen = f.screen;
    fill_picture(screen, 3);
    screen.draw_glyph(25, 40, ' ');
    for (int y = 0; y < screen_height; ++y) {
        // Checking the whole picture also catches a glyph that runs on into another row of pixels.
        for (int x = 0; x < screen_width; ++x)
            ASSERT_EQ(screen.read_pixel(x, y), x >= 312 && y >= 192 ? 0 : 3) << x << "," << y;
    }
}

TEST(InvertCellTest, ComplementsBothBitsAndTwiceRestores)
{
    GraphicsFixture f;
    Screen& screen = f.screen;
    for (int y = 0; y < 16; ++y) {
        // The diagonal pattern puts all four colours into the cell, so every pair of bits is
        // tried.
        for (int x = 0; x < 24; ++x)
            screen.plot_pixel(x, y, static_cast<ColourIndex>((x + y) & 3));
    }
    const auto before = screen.bytes();
    // A copy of its own, so the inversions that follow cannot change what the final comparison
    // uses.
    const std::vector<std::uint8_t> saved(before.begin(), before.end());

    screen.invert_cell(2, 2);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) {
            const bool inside = x >= 8 && x < 16 && y >= 8;
            const int v = (x + y) & 3;
            // Flipping both bits of a two-bit value equals subtracting it from 3: 1 becomes 2 and
            // 0 becomes 3.
            ASSERT_EQ(screen.read_pixel(x, y), inside ? 3 - v : v) << x << "," << y;
        }
    }
    screen.invert_cell(2, 2);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), screen.bytes().begin()));

    screen.invert_cell(25, 40);
    // The last cell was empty, so inverting it gives 3 up to the corner of the screen, and the
    // pixel to its left stays 0.
    EXPECT_EQ(screen.read_pixel(312, 192), 3);
    EXPECT_EQ(screen.read_pixel(319, 199), 3);
    EXPECT_EQ(screen.read_pixel(311, 199), 0);
}

TEST(EndProgramTest, InTheStartUpModeTheScreenStaysAsItIs)
{
    FakeMachine machine;
    Screen screen(machine);
    fill_cells(screen);
    screen.set_text_cursor(TextCursor { 10, 33 });
    // Ending without a report gives status 0. As no mode has to be restored, the text and the
    // cursor position remain; only the display cursor becomes visible.
    EXPECT_EQ(end_status_of([&] { screen.end_program(); }), 0);
    EXPECT_EQ(machine.endings, 1);
    EXPECT_TRUE(machine.given_back);
    EXPECT_EQ(screen.adapter_mode(), AdapterMode::Text80);
    EXPECT_EQ(screen.cell(10, 1).code, 'A' + 11);
    EXPECT_EQ(screen.text_cursor(), (TextCursor { 10, 33 }));
    EXPECT_TRUE(screen.display_cursor_visible());
}

TEST(EndProgramTest, FromTheGraphicsScreenTheStartUpModeComesBackCleared)
{
    FakeMachine machine;
    Screen screen(machine);
    fill_cells(screen);
    screen.set_screen_mode(1, 0);
    fill_picture(screen, 3);
    bool graphics_while_ending = false;
    // The hook must still see the filled graphics picture, which proves that the machine is told
    // of the ending before the start-up mode is restored.
    machine.on_ending = [&](const Screen& s) { graphics_while_ending = s.is_graphics() && s.read_pixel(0, 0) == 3; };

    EXPECT_EQ(end_status_of([&] { screen.end_program(); }), 0);
    EXPECT_TRUE(graphics_while_ending);
    EXPECT_EQ(screen.adapter_mode(), AdapterMode::Text80);
    EXPECT_FALSE(screen.is_graphics());
    EXPECT_EQ(screen.text_columns(), 80);
    // The letters written before the switch to graphics do not return with the text mode.
    EXPECT_TRUE(cells_all_blank(screen, 1, 25));
    EXPECT_TRUE(screen.display_cursor_visible());
}

TEST(EndProgramTest, ClearsTheKeyLineAndEndsWithStatusOneAfterAReport)
{
    FakeMachine machine;
    Screen screen(machine);
    fill_cells(screen);
    screen.key_line_on();
    EXPECT_EQ(end_status_of([&] { screen.end_program("Error 5  at pgm-ctr: 1 "); }), 1);
    EXPECT_FALSE(screen.key_line_shown());
    EXPECT_TRUE(cells_all_blank(screen, 25, 25));
    // Only the key line's own row is blanked; the row above keeps its letters.
    EXPECT_FALSE(cells_all_blank(screen, 24, 24));
    EXPECT_EQ(machine.last_report, "Error 5  at pgm-ctr: 1 ");
}

TEST(ScreenTest, SnowCheckFollowsTheFirstLetterOfItsValue)
{
    // Only a value beginning with f or F turns the check off. An absent or empty value leaves it
    // on, and so do "off" and "0".
    struct Case {
        const char* value;
        bool on;
    };
    for (const Case c :
        { Case { nullptr, true }, Case { "", true }, Case { "T", true }, Case { "yes", true }, Case { "F", false },
            Case { "false", false }, Case { "f", false }, Case { "off", true }, Case { "0", true } })
        EXPECT_EQ(snow_check_from(c.value), c.on) << (c.value != nullptr ? c.value : "(absent)");
}

} // namespace
} // namespace ormit
