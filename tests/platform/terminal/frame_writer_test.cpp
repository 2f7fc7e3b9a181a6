/*
 * Compares the bytes a FrameWriter produces with the bytes expected, and plays random sequences of
 * updates on a ModelTerminal to see that the grid comes out right. A writer remembers the pen's
 * colours and the cursor between calls, so the tests draw a full frame first and then hand update
 * the grid last drawn together with the next one. The string is cleared before a step whose bytes
 * are looked at alone. The last tests check how the adapter's colours and the shades of monochrome
 * monitors map to terminals with 256 or 16 colours.
 */
#include "platform/terminal/frame_writer.hpp"

#include "platform/terminal/escapes.hpp"
#include "platform/terminal/model_terminal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace ormit::platform::terminal {
namespace {

constexpr CellColour black = 0;
constexpr CellColour green = 2;
constexpr CellColour red = 4;
constexpr CellColour brown = 6;

const std::string half = "\xe2\x96\x80"; // the upper half block in UTF-8
// Mode 2026 is synchronized output: a terminal that knows it holds back its display from begin to
// end, so no half-drawn frame is seen. An update that changes nothing must be empty, without even
// this pair.
const std::string begin = "\x1b[?2026h";
const std::string end = "\x1b[?2026l";

// 2 x 4 pixels in 2 x 2 cells:  0 2 / 0 2 / 6 6 / 0 6
struct SmallPicture {
    Picture picture { 2, 4, { black, green, black, green, brown, brown, black, brown }, {} };
    std::vector<std::uint8_t> numbers = std::vector<std::uint8_t>(16);
    SmallPicture() { std::iota(numbers.begin(), numbers.end(), std::uint8_t { 0 }); }
    // Builds the grid from the picture as it stands, so a test changes an index and calls this
    // again. Each cell takes two pixels, one above the other: the 6 over 0 at the lower left
    // becomes a half block, brown on black.
    CellGrid cells() const
    {
        CellGrid grid(2, 2);
        picture_cells(ColourPicture { picture, numbers }, PictureLayout { 0, 0, 2, 4 }, black, grid);
        return grid;
    }
};

TEST(TerminalFrameWriterTest, FullFrameClearsAndDrawsEveryCellNamingColoursOnlyWhenTheyChange)
{
    SmallPicture small;
    FrameWriter writer(ColourDepth::TrueColour, adapter_palette);
    std::string out;
    writer.full_frame(small.cells(), CursorState {}, out);
    // One-colour cells are blanks in their background; only the half block
    // needs a foreground.
    EXPECT_EQ(out,
        begin + "\x1b[?25l\x1b[0m\x1b[2J" //
            + "\x1b[48;2;0;0;0m\x1b[1;1H " //
            + "\x1b[48;2;0;170;0m " //
            + "\x1b[38;2;170;85;0;48;2;0;0;0m\x1b[2;1H" + half //
            + "\x1b[48;2;170;85;0m " //
            + end);
}

TEST(TerminalFrameWriterTest, UpdateWritesOnlyTheChangedCell)
{
    SmallPicture small;
    FrameWriter writer(ColourDepth::TrueColour, adapter_palette);
    std::string out;
    CellGrid before = small.cells();
    writer.full_frame(before, CursorState {}, out);

    // Pixel (0, 3) turns brown: cell (row 2, column 1) is all brown, the
    // pen's background already.
    small.picture.indices[6] = brown;
    out.clear();
    CellGrid after = small.cells();
    writer.update(before, after, CursorState {}, out);
    // The full frame ended in the last column, where a terminal may hold the wrap back, so the
    // place is not taken as known and the jump is absolute. No colour is named, because the last
    // cell drawn left brown as the background.
    EXPECT_EQ(out, begin + "\x1b[2;1H " + end);

    // Pixel (1, 0) turns red: cell (1, 2) is red over green, and one row up
    // from the cursor.
    small.picture.indices[1] = red;
    out.clear();
    before = after;
    after = small.cells();
    writer.update(before, after, CursorState {}, out);
    EXPECT_EQ(out, begin + "\x1b[38;2;170;0;0;48;2;0;170;0m\x1b[A" + half + end);

    out.clear();
    writer.update(after, after, CursorState {}, out);
    EXPECT_EQ(out, "") << "nothing changed, nothing written";
}

TEST(TerminalFrameWriterTest, UpdateTakesTheShortestWayBetweenCellsAndGroupsThemByColour)
{
    FrameWriter writer(ColourDepth::Palette256, adapter_palette);
    CellGrid before(12, 4);
    std::string out;
    writer.full_frame(before, CursorState {}, out);
    CellGrid after = before;
    after.at(0, 2).glyph = U'a';
    after.at(0, 4).glyph = U'b';
    after.at(0, 9).glyph = U'c';
    after.at(1, 7).glyph = U'd';
    after.at(2, 11) = Cell { U'f', red, green };
    after.at(3, 1).glyph = U'e';
    out.clear();
    writer.update(before, after, CursorState {}, out);
    // Counted from 0, the cursor is at column 10 after the c and the d belongs at 7, hence three
    // backspaces. The line feed must keep the column, so the terminal's output must not add a
    // carriage return to it. The f lies above the e yet comes after it, which saves changing the
    // pen's colours back again.
    EXPECT_EQ(out,
        begin //
            + "\x1b[1;3Ha" // nothing known yet: the absolute jump
            + " b" // the blank between is shorter than a jump over it
            + "\x1b[4Cc" // four blanks are not
            + "\n\b\b\bd" // down one, back three
            + "\x1b[4;2He" // as short as the relative way
            + "\x1b[38;5;124;48;5;34m\x1b[3;12Hf" // the cell of other colours comes last
            + end);
}

TEST(TerminalFrameWriterTest, CursorIsPlacedShownAndHiddenOnlyWhenItChanges)
{
    FrameWriter writer(ColourDepth::TrueColour, adapter_palette);
    // An untouched grid is what the clear leaves on the screen, so the full frame writes no cell
    // and names no colour.
    const CellGrid grid(80, 25);
    std::string out;
    writer.full_frame(grid, CursorState { true, 9, 31 }, out);
    EXPECT_EQ(out, begin + "\x1b[?25l\x1b[0m\x1b[2J\x1b[10;32H\x1b[?25h" + end);

    CellGrid typed = grid;
    typed.at(9, 31).glyph = U'N';
    out.clear();
    writer.update(grid, typed, CursorState { true, 9, 32 }, out);
    EXPECT_EQ(out, begin + "N" + end) << "writing the character moved the cursor on already";

    out.clear();
    writer.update(typed, typed, CursorState { true, 9, 32 }, out);
    EXPECT_EQ(out, "");
    writer.update(typed, typed, CursorState { false, 9, 32 }, out);
    EXPECT_EQ(out, begin + "\x1b[?25l" + end);
}

TEST(TerminalFrameWriterTest, BlanksKeepThePensForeground)
{
    FrameWriter writer(ColourDepth::TrueColour, adapter_palette);
    CellGrid grid(3, 1);
    grid.at(0, 0) = Cell { U'x', red, black };
    // The blank's green can't be seen. Naming it would cost a change here and another back to red
    // for the y; with the pen left red, the blank and the y both follow one change of background.
    grid.at(0, 1) = Cell { U' ', green, brown };
    grid.at(0, 2) = Cell { U'y', red, brown };
    std::string out;
    writer.full_frame(grid, CursorState {}, out);
    EXPECT_EQ(out, begin + "\x1b[?25l\x1b[0m\x1b[2J\x1b[38;2;170;0;0;48;2;0;0;0m\x1b[1;1Hx\x1b[48;2;170;85;0m y" + end);
}

TEST(TerminalFrameWriterTest, UpdatesDrawExactlyTheGridOnAModelTerminal)
{
    // Random pictures of a few colours, changed at random cells and by runs
    // moved sideways with new cells coming in, one update after another.
    constexpr int columns = 60;
    constexpr int rows = 8;
    const CellColour colours[] { black, green, red, brown };
    std::mt19937 random(6);
    const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    const auto random_cell = [&] {
        const CellColour upper = colours[pick(4)];
        const CellColour lower = pick(3) == 0 ? upper : colours[pick(4)];
        return upper == lower ? Cell { U' ', upper, upper } : Cell { upper_half_block, upper, lower };
    };
    for (const ColourDepth depth : { ColourDepth::TrueColour, ColourDepth::Palette256 }) {
        for (int run = 0; run < 40; ++run) {
            // Writer and terminal start afresh together: what the writer remembers of pen and
            // cursor holds for one terminal only.
            FrameWriter writer(depth, adapter_palette);
            ModelTerminal terminal(columns, rows, depth);
            CellGrid shown(columns, rows);
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < columns; ++column)
                    shown.at(row, column) = pick(2) == 0 ? Cell { U' ', black, black } : random_cell();
            }
            std::string out;
            writer.full_frame(shown, CursorState {}, out);
            terminal.play(out);
            terminal.expect_shows(shown, "full frame");
            for (int step = 0; step < 12; ++step) {
                CellGrid next = shown;
                for (int n = pick(20); n > 0; --n)
                    next.at(pick(rows), pick(columns)) = random_cell();
                for (int n = pick(3); n > 0; --n) {
                    const int row = pick(rows);
                    // Runs are at least 34 cells long and stay inside the row: first is 0 to 26,
                    // and with first at 26 the next pick can only be 0, which makes last 60, one
                    // past the final column.
                    const int first = pick(columns - 34 + 1);
                    const int last = first + 34 + pick(columns - 34 - first + 1);
                    const int shift = (1 + pick(12)) * (pick(2) == 0 ? 1 : -1);
                    for (int column = first; column < last; ++column) {
                        const int from = column + shift;
                        // Cells are taken from shown, not next, so the copy never reads a cell it
                        // has already replaced. Changes made earlier in this step inside the run
                        // are overwritten.
                        next.at(row, column) = from >= first && from < last ? shown.at(row, from) : random_cell();
                    }
                }
                out.clear();
                const bool cursor_shown = pick(4) == 0;
                writer.update(shown, next, CursorState { cursor_shown, pick(rows), pick(columns) }, out);
                terminal.play(out);
                terminal.expect_shows(next, "update " + std::to_string(step) + " of run " + std::to_string(run));
                // A fatal failure in gtest ends only the function it occurs in, so the loops have
                // to be left here.
                if (::testing::Test::HasFatalFailure())
                    return;
                shown = next;
            }
        }
    }
}

TEST(TerminalFrameWriterTest, ATickerRunIsMovedByTheTerminal)
{
    // Letters a..z over and over; the run of columns 6..43 moves two cells
    // left and two new letters come in at its right end.
    FrameWriter writer(ColourDepth::TrueColour, adapter_palette);
    CellGrid before(50, 1);
    for (int column = 0; column < 50; ++column)
        before.at(0, column).glyph = U'a' + static_cast<char32_t>(column % 26);
    std::string out;
    writer.full_frame(before, CursorState {}, out);
    CellGrid after = before;
    for (int column = 5; column < 43; ++column)
        after.at(0, column) = before.at(0, column + 2);
    out.clear();
    writer.update(before, after, CursorState {}, out);
    // After the deletion the cursor is still at column 5, counted from 0, and 36 to the right is
    // column 41. Inserting two blanks there pushes columns 43 to 49 back to where they were. The
    // letters are those of old columns 43 and 44: 43 % 26 is 17, an r.
    EXPECT_EQ(out,
        begin + "\x1b[1;6H\x1b[2P" // delete two at the run's start
            + "\x1b[36C\x1b[2@" // insert two blanks at its end: the rest of the row is back
            + "rs" // the letters that came in
            + end);
}

TEST(TerminalFrameWriterTest, ColourDepthAndTheNearestOfThe256Colours)
{
    EXPECT_EQ(colour_depth_from("truecolor"), ColourDepth::TrueColour);
    EXPECT_EQ(colour_depth_from("24bit"), ColourDepth::TrueColour);
    EXPECT_EQ(colour_depth_from(nullptr), ColourDepth::Palette256);
    EXPECT_EQ(colour_depth_from("yes"), ColourDepth::Palette256);
    EXPECT_EQ(colour_depth_from(nullptr, "linux"), ColourDepth::Colours16);
    EXPECT_EQ(colour_depth_from(nullptr, "xterm-16color"), ColourDepth::Colours16);
    EXPECT_EQ(colour_depth_from(nullptr, "screen-8color"), ColourDepth::Colours16);
    EXPECT_EQ(colour_depth_from(nullptr, "xterm-256color"), ColourDepth::Palette256);
    EXPECT_EQ(colour_depth_from("truecolor", "linux"), ColourDepth::TrueColour) << "COLORTERM says more";

    // The 16 colours by number: red on blue, light red on yellow, and
    // white on dark grey.
    FrameWriter writer(ColourDepth::Colours16, adapter_palette);
    CellGrid grid(3, 1);
    grid.at(0, 0) = Cell { U'a', 4, 1 };
    grid.at(0, 1) = Cell { U'b', 12, 14 };
    grid.at(0, 2) = Cell { U'c', 15, 8 };
    std::string out;
    writer.full_frame(grid, CursorState {}, out);
    // The adapter's numbers have red as 4 and blue as 1, the terminal's the other way round:
    // colour 4 becomes 30 + 1 and background 1 becomes 40 + 4. From 8 up the bright codes are
    // used, so 12 becomes 90 + 1.
    EXPECT_NE(out.find("\x1b[31;44m\x1b[1;1Ha\x1b[91;103mb\x1b[97;100mc"), std::string::npos) << out;

    // Black, green, red, brown, light grey, light red, yellow, white.
    const std::pair<CellColour, int> nearest[] { { 0, 16 }, { 2, 34 }, { 4, 124 }, { 6, 130 }, { 7, 248 }, { 12, 203 },
        { 14, 227 }, { 15, 231 } };
    const std::array<int, 16> nearest_adapter = nearest_256_of(adapter_palette);
    for (const auto& [colour, index] : nearest)
        EXPECT_EQ(nearest_adapter[colour], index) << "CGA colour " << static_cast<int>(colour);
}

TEST(TerminalFrameWriterTest, AMonochromeMonitorKeepsItsHueInThe256AndThe16Colours)
{
    // The 256 colours: each shade is black or of the phosphor's hue, never
    // a grey (the green monitor's red once became grey 234).
    const auto cube = [](int index) {
        // Entries 16 to 231 are a cube of six levels per channel, 16 + 36 * red + 6 * green +
        // blue. This takes the levels back out: 130 gives 3, 1, 0.
        return std::array<int, 3> { (index - 16) / 36, (index - 16) / 6 % 6, (index - 16) % 6 };
    };
    for (const auto& [monitor, channel] : { std::pair { Monitor::Green, 1 }, std::pair { Monitor::Amber, 0 } }) {
        const Palette palette = look_palette(MonitorLook { monitor });
        const std::array<int, 16> nearest = nearest_256_of(palette);
        for (std::size_t colour = 0; colour < 16; ++colour) {
            const int index = nearest[colour];
            if (palette[colour] == Rgb {}) {
                EXPECT_EQ(index, 16);
                continue;
            }
            ASSERT_LT(index, 232) << "colour " << colour << " became a grey";
            const std::array<int, 3> levels = cube(index);
            // A grey inside the cube has three equal levels, so the strict comparison with blue
            // catches that too.
            EXPECT_GT(levels[static_cast<std::size_t>(channel)], levels[2]) << "colour " << colour << ": " << index;
        }
    }

    // The 16 colours: black and the standard colours of the phosphor's hue,
    // a brighter shade never shown darker than a dimmer one.
    struct DepthCase {
        Monitor monitor;
        std::vector<int> backgrounds; // darkest first
    };
    // Backgrounds 40 to 47 are the normal ones and 100 to 107 the bright ones. For the white
    // monitor 100, bright black, stands before 47, white, because the order is by brightness and
    // not by code.
    const DepthCase cases[] {
        { Monitor::Green, { 40, 42, 102 } },
        { Monitor::Amber, { 40, 43, 103 } },
        { Monitor::White, { 40, 100, 47, 107 } },
    };
    for (const DepthCase& c : cases) {
        const Palette palette = look_palette(MonitorLook { c.monitor });
        FrameWriter writer(ColourDepth::Colours16, palette);
        std::vector<std::pair<int, int>> shown; // luminance, place among the backgrounds
        std::set<int> used;
        for (int colour = 0; colour < 16; ++colour) {
            CellGrid grid(1, 1);
            grid.at(0, 0) = Cell { U' ', static_cast<CellColour>(colour), static_cast<CellColour>(colour) };
            std::string out;
            writer.full_frame(grid, CursorState {}, out);
            const std::size_t at = out.find("m\x1b[1;1H");
            ASSERT_NE(at, std::string::npos) << out;
            // The escape right before the jump names the background. If it is 42, at is the place
            // of its m, rfind finds the bracket before it, and atoi reads 42 and stops at the m.
            // This works because a blank names no foreground, whose code would otherwise stand
            // first.
            const int code = std::atoi(out.c_str() + out.rfind('[', at) + 1);
            const auto place = std::find(c.backgrounds.begin(), c.backgrounds.end(), code);
            ASSERT_NE(place, c.backgrounds.end())
                << "monitor " << static_cast<int>(c.monitor) << ", colour " << colour << ": " << code;
            shown.emplace_back(luminance_of(palette[static_cast<std::size_t>(colour)]),
                static_cast<int>(place - c.backgrounds.begin()));
            used.insert(code);
        }
        // Pairs sort by luminance and then by place, so shades of equal luminance can't fail the
        // check below, and comparing neighbours is enough for the whole order.
        std::sort(shown.begin(), shown.end());
        for (std::size_t i = 1; i < shown.size(); ++i)
            EXPECT_LE(shown[i - 1].second, shown[i].second) << "monitor " << static_cast<int>(c.monitor);
        EXPECT_EQ(used.size(), c.backgrounds.size()) << "every shade is used";
    }
}

} // namespace
} // namespace ormit::platform::terminal
