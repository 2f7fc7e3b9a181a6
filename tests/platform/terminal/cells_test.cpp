/*
 * Checks how screen contents become terminal cells. A graphics picture goes through
 * picture_layout, which chooses its place and size, and then through picture_cells or
 * PictureScaler, which put two half cells into one character: the foreground above, the background
 * below. A text screen goes through text_cells and keeps its characters. The tests fill small or
 * regular pictures whose resulting cells can be worked out by hand.
 */
#include "platform/terminal/cells.hpp"

#include "platform/font.hpp"
#include "platform/terminal/escapes.hpp"
#include "platform/terminal/screen_fixture.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace ormit::platform::terminal {
namespace {

constexpr CellColour black = 0;
constexpr CellColour blue = 1;
constexpr CellColour green = 2;
constexpr CellColour red = 4;
constexpr CellColour brown = 6;

// A picture whose indices are the colour numbers themselves.
struct NumberPicture {
    Picture picture;
    std::vector<std::uint8_t> numbers = std::vector<std::uint8_t>(16);
    // colours holds one number per pixel, row by row, so it needs width * height entries, with
    // values below 16 to stay inside numbers.
    NumberPicture(int width, int height, std::vector<std::uint8_t> colours)
        : picture { width, height, std::move(colours), {} }
    {
        // Maps each index to itself, so that a test can write colour numbers straight into the
        // pixels.
        std::iota(numbers.begin(), numbers.end(), std::uint8_t { 0 });
    }
    ColourPicture view() const { return ColourPicture { picture, numbers }; }
};

// A layout is left column, top row, width in cells and height in half cells, so the top counts in
// units twice as tall as the height. For 320 x 99, the 198 half cells allow a width of 198 * 4 / 3
// = 264, and (320 - 264) / 2 = 28 columns stay free on the left.
TEST(TerminalCellsTest, LayoutShowsEveryPixelWhereItFitsAndKeepsFourByThree)
{
    struct LayoutCase {
        int columns;
        int rows;
        PictureLayout expected;
        const char* why;
    };
    const LayoutCase cases[] {
        { 320, 120, { 0, 0, 320, 240 }, "room for 4:3: rows stretched to 240 half cells" },
        { 400, 130, { 40, 5, 320, 240 }, "larger: the same, centred" },
        { 320, 100, { 0, 0, 320, 200 }, "full size without room to stretch: every pixel as it is" },
        { 330, 110, { 5, 5, 320, 200 }, "between the two: unstretched, centred" },
        { 320, 99, { 28, 0, 264, 198 }, "one row short: scaled down, 4:3" },
        { 100, 30, { 10, 0, 80, 60 }, "wide and short: the height decides" },
        { 80, 100, { 0, 35, 80, 60 }, "narrow and tall: the width decides" },
        { 1, 1, { 0, 0, 1, 1 }, "a single cell still shows something" },
    };
    for (const LayoutCase& c : cases)
        EXPECT_EQ(picture_layout(c.columns, c.rows), c.expected) << c.columns << " x " << c.rows << ": " << c.why;
}

TEST(TerminalCellsTest, HalfCellsTakeTheCommonestColourAndTiesGoToTheForeground)
{
    // Each half cell of the 2-column, 2-half-cell layout covers 2 x 2 pixels.
    const NumberPicture picture(4, 4,
        { green, green, black, red, //
            green, black, black, red, //
            black, brown, brown, brown, //
            black, black, blue, brown });
    CellGrid grid(4, 1);
    // The layout starts at column 1 and is 2 wide, which leaves columns 0 and 3 as border. The
    // black passed here fills that border and also loses ties: the upper right block has two black
    // and two red pixels and becomes red.
    picture_cells(picture.view(), PictureLayout { 1, 0, 2, 2 }, black, grid);
    const Cell border { U' ', black, black };
    EXPECT_EQ(grid.at(0, 0), border);
    EXPECT_EQ(grid.at(0, 1), (Cell { upper_half_block, green, black })) << "3 green to 1 black; 3 black to 1 brown";
    EXPECT_EQ(grid.at(0, 2), (Cell { upper_half_block, red, brown })) << "2 red tie 2 black; 2 brown to 1 blue";
    EXPECT_EQ(grid.at(0, 3), border);
}

// 200 picture rows spread over 240 half cells, so 40 of the 239 steps from one half cell to the
// next must repeat a row and the other 199 must move on by exactly one.
TEST(TerminalCellsTest, StretchedPictureRepeatsRowsAndDropsNone)
{
    // Each picture row in its own colour (cycling through 16).
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < screen_height; ++y)
        rows.insert(rows.end(), screen_width, static_cast<std::uint8_t>(y % 16));
    const NumberPicture picture(screen_width, screen_height, rows);
    CellGrid grid(320, 120);
    picture_cells(picture.view(), picture_layout(320, 120), 0, grid);
    std::vector<int> halves;
    // One column is enough, as each picture row has a single colour. Where both halves are equal
    // the cell is a blank, but its two colours still give the upper and the lower half.
    for (int row = 0; row < grid.rows(); ++row) {
        halves.push_back(grid.at(row, 100).foreground);
        halves.push_back(grid.at(row, 100).background);
    }
    int steps = 0;
    for (std::size_t i = 1; i < halves.size(); ++i) {
        // Adding 16 before the remainder makes the wrap from colour 15 to 0 count as one step: (0
        // - 15 + 16) % 16 = 1.
        const int step = (halves[i] - halves[i - 1] + 16) % 16;
        ASSERT_TRUE(step == 0 || step == 1) << "a picture row was skipped at half cell " << i;
        steps += step;
    }
    EXPECT_EQ(steps, screen_height - 1);
    EXPECT_EQ(halves.size(), 240U);
}

// Guards partial redraws. The grid is carried from one picture row to the next and only refilled
// where picture_rows says so, then compared with a grid filled from nothing. A range that is too
// narrow leaves a stale cell and fails; one that is too wide only costs time.
TEST(TerminalCellsTest, RefillingTheCellRowsOfAChangedPictureRowIsLikeFillingAll)
{
    // Every layout kind: as it is, stretched, scaled down, and scaled down
    // with an odd number of half cells.
    const std::pair<int, int> sizes[] { { 320, 100 }, { 330, 125 }, { 80, 24 }, { 100, 37 } };
    for (const auto& [columns, rows] : sizes) {
        const PictureScaler scaler(screen_width, screen_height, picture_layout(columns, rows));
        NumberPicture picture(screen_width, screen_height,
            std::vector<std::uint8_t>(static_cast<std::size_t>(screen_width * screen_height), black));
        CellGrid grid(columns, rows);
        scaler.fill(picture.view(), black, grid);
        for (int y = 0; y < screen_height; ++y) {
            // The whole row turns red: every cell that shows it must notice.
            std::fill_n(picture.picture.indices.begin() + y * screen_width, screen_width, red);
            for (int row = 0; row < rows; ++row) {
                // The range is half open. In the unscaled 320 x 100 layout, cell row 2 shows
                // picture rows 4 and 5, so last is 6.
                const auto [first, last] = scaler.picture_rows(row);
                if (first <= y && y < last)
                    scaler.fill_row(picture.view(), black, grid, row);
            }
            CellGrid everything(columns, rows);
            scaler.fill(picture.view(), black, everything);
            ASSERT_EQ(grid, everything) << columns << " x " << rows << ", picture row " << y;
        }
    }
}

// At 320 x 100 a half cell is one pixel, so cell (0, 0) shows pixel (0, 0) above pixel (0, 1).
// Index 3 is brown and index 1 green in the first palette.
TEST(TerminalCellsTest, GraphicsScreenShowsItsColoursAndChangesThemAllAtOnce)
{
    ScreenFixture f;
    f.screen.set_screen_mode(1, 0);
    f.screen.set_colours(0, 0, {});
    f.screen.plot_pixel(0, 0, 3);
    f.screen.plot_pixel(0, 1, 1);
    CellGrid grid(320, 100);
    Frame frame = frame_of(f.screen, cp866_font());
    picture_cells(colour_picture_of(frame), picture_layout(320, 100), 0, grid);
    EXPECT_EQ(grid.at(0, 0), (Cell { upper_half_block, brown, green }));

    f.screen.set_colours(1, 1, {});
    // Nothing is plotted in between; the new frame differs only in its colour numbers. Number 0 is
    // now blue and is passed on as the border colour too.
    frame = frame_of(f.screen, cp866_font());
    picture_cells(colour_picture_of(frame), picture_layout(320, 100), frame.colour_numbers[0], grid);
    EXPECT_EQ(grid.at(0, 0), (Cell { upper_half_block, 7, 3 })) << "palette 1: light grey and cyan";
    EXPECT_EQ(grid.at(99, 319), (Cell { U' ', blue, blue })) << "background 1 shows blue; one colour is a blank";
}

// set_cell counts from 1 and the grid from 0. The terminal is wider but much shorter than the
// 40-column screen, so columns must be left blank on the right and rows dropped below without
// writing outside the grid.
TEST(TerminalCellsTest, TextScreenIsTheTerminalsOwnTextInAttributeColours)
{
    ScreenFixture f(AdapterMode::Text40);
    f.screen.set_cell(1, 1, TextCell { 'A', 7 });
    f.screen.set_cell(1, 2, TextCell { 0xA4, 0x1E }); // a Cyrillic letter, yellow on blue
    f.screen.set_cell(2, 40, TextCell { 'Z', 7 });
    f.screen.set_cell(3, 1, TextCell { 'Q', 7 }); // below the terminal's last row
    CellGrid grid(50, 2);
    const Frame frame = frame_of(f.screen, cp866_font());
    ASSERT_EQ(frame.text_columns, 40);
    text_cells(frame, grid);
    EXPECT_EQ(grid.at(0, 0), (Cell { U'A', terminal_colour, terminal_colour }))
        << "light grey on black is the terminal's";
    EXPECT_EQ(grid.at(0, 1), (Cell { U'\u0434', 14, 1 }));
    EXPECT_EQ(grid.at(1, 39).glyph, U'Z');
    EXPECT_EQ(grid.at(0, 45), Cell {}) << "beyond the 40 columns the terminal stays blank";
}

} // namespace
} // namespace ormit::platform::terminal
