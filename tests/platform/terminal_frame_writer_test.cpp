/*
 * Checks, first byte for byte and then by effect, a writer that turns grids of cells into terminal
 * output. Several tests draw a full frame, change some cells and compare the bytes of the next
 * update, which depend on the pen colours and cursor place the previous call left behind. A
 * randomised test plays such output into a small model terminal and compares the resulting cells
 * with the wanted grid. The calls on one writer must keep their order: full_frame first, then
 * updates whose old grid is what the terminal shows by then. The last test covers the choice of
 * colour depth and of palette entries.
 */
#include "platform/terminal/frame_writer.hpp"

#include "platform/terminal/escapes.hpp"

#include <gtest/gtest.h>

#include "screen/colours.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace ormit::platform::terminal {
namespace {

// Indexes into cga_rgb. The expected sequences spell out their values: 2 appears as 0;170;0, 4 as
// 170;0;0 and 6 as 170;85;0.
constexpr CellColour black = 0;
constexpr CellColour green = 2;
constexpr CellColour red = 4;
constexpr CellColour brown = 6;

const std::string half = "\xe2\x96\x80"; // the upper half block in UTF-8
// Mode 2026 is synchronized output: the terminal holds back its display between the two sequences,
// so a half-drawn frame is not seen. An update with nothing to write leaves out the pair as well.
const std::string begin = "\x1b[?2026h";
const std::string end = "\x1b[?2026l";

// 2 x 4 pixels in 2 x 2 cells:  0 2 / 0 2 / 6 6 / 0 6
struct SmallPicture {
    // Row by row, so pixel (x, y) is at index y * 2 + x: index 6 is pixel (0, 3) and index 1 is
    // pixel (1, 0).
    ColourPicture picture { 2, 4, { black, green, black, green, brown, brown, black, brown } };
    // Converts the picture anew on each call, so a test can change a pixel and call again for the
    // next grid. A cell takes two pixels, one above the other: the upper is the half block's
    // foreground, the lower its background.
    CellGrid cells() const
    {
        CellGrid grid(2, 2);
        picture_cells(picture, PictureLayout { 0, 0, 2, 4 }, black, grid);
        return grid;
    }
};

// The second cell follows the first without a move. The third needs an absolute jump, because
// writing in the last column leaves the cursor's place unreliable.
TEST(TerminalFrameWriterTest, FullFrameClearsAndDrawsEveryCellNamingColoursOnlyWhenTheyChange)
{
    SmallPicture small;
    FrameWriter writer(ColourDepth::TrueColour);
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
    FrameWriter writer(ColourDepth::TrueColour);
    std::string out;
    CellGrid before = small.cells();
    writer.full_frame(before, CursorState {}, out);

    // Pixel (0, 3) turns brown: cell (row 2, column 1) is all brown, the
    // pen's background already.
    small.picture.colours[6] = brown;
    out.clear();
    CellGrid after = small.cells();
    // The full frame ended in the last column, so the writer has no place to move from and must
    // jump. No colour is sent, since the pen survives from one call to the next.
    writer.update(before, after, CursorState {}, out);
    EXPECT_EQ(out, begin + "\x1b[2;1H " + end);

    // Pixel (1, 0) turns red: cell (1, 2) is red over green, and one row up
    // from the cursor.
    small.picture.colours[1] = red;
    out.clear();
    before = after;
    after = small.cells();
    // The blank just written at row 2, column 1 left the cursor in column 2, right below the
    // changed cell. One step up is therefore enough and shorter than an absolute jump.
    writer.update(before, after, CursorState {}, out);
    EXPECT_EQ(out, begin + "\x1b[38;2;170;0;0;48;2;0;170;0m\x1b[A" + half + end);

    out.clear();
    writer.update(after, after, CursorState {}, out);
    EXPECT_EQ(out, "") << "nothing changed, nothing written";
}

// Costs are in bytes. From b to c there are four columns to cross, and four blanks cost the same
// as the four-byte relative move, which wins the tie. From c to d, a line feed and three back
// spaces take four bytes against six for a jump.
TEST(TerminalFrameWriterTest, UpdateTakesTheShortestWayBetweenCellsAndGroupsThemByColour)
{
    FrameWriter writer(ColourDepth::Palette256);
    CellGrid before(12, 4);
    std::string out;
    // An empty grid needs no cell drawn after the clear, so the cursor's place is still unknown
    // when the update begins.
    writer.full_frame(before, CursorState {}, out);
    CellGrid after = before;
    after.at(0, 2).glyph = U'a';
    after.at(0, 4).glyph = U'b';
    after.at(0, 9).glyph = U'c';
    after.at(1, 7).glyph = U'd';
    // This cell lies between d and e in reading order but is expected last: drawing it in its turn
    // would mean changing the pen to its colours and back again for e.
    after.at(2, 11) = Cell { U'f', red, green };
    after.at(3, 1).glyph = U'e';
    out.clear();
    writer.update(before, after, CursorState {}, out);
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
    FrameWriter writer(ColourDepth::TrueColour);
    const CellGrid grid(80, 25);
    std::string out;
    // CursorState counts rows and columns from 0 and the escape sequence from 1, so 9, 31 comes
    // out as 10;32.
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
    // The cursor keeps its place and is only hidden, so no move is expected. The check above has
    // just shown out to be empty, so it needs no clearing.
    writer.update(typed, typed, CursorState { false, 9, 32 }, out);
    EXPECT_EQ(out, begin + "\x1b[?25l" + end);
}

// The blank asks for green, which nobody could see. Sending only its background leaves the pen
// red, so y needs no colour sequence at all.
TEST(TerminalFrameWriterTest, BlanksKeepThePensForeground)
{
    FrameWriter writer(ColourDepth::TrueColour);
    CellGrid grid(3, 1);
    grid.at(0, 0) = Cell { U'x', red, black };
    grid.at(0, 1) = Cell { U' ', green, brown };
    grid.at(0, 2) = Cell { U'y', red, brown };
    std::string out;
    writer.full_frame(grid, CursorState {}, out);
    EXPECT_EQ(out, begin + "\x1b[?25l\x1b[0m\x1b[2J\x1b[38;2;170;0;0;48;2;0;0;0m\x1b[1;1Hx\x1b[48;2;170;85;0m y" + end);
}

// A terminal reduced to what the writer uses: absolute and relative cursor
// moves, line feed, back space and carriage return with output processing
// off, colours, clearing, deleting and inserting cells, and text; autowrap
// off. Inserted and deleted-to blanks get a colour the writer cannot know.
class ModelTerminal {
public:
    ModelTerminal(int columns, int rows, ColourDepth depth)
        : m_columns(columns)
        , m_rows(rows)
        , m_depth(depth)
        , m_cells(static_cast<std::size_t>(columns * rows))
    {
    }

    // Runs the bytes in order, changing cells, pen and cursor. A failed ASSERT leaves only the
    // function it stands in, so the caller has to ask for fatal failures itself.
    void play(const std::string& bytes)
    {
        for (std::size_t i = 0; i < bytes.size();) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1b) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[');
                std::size_t final_at = i + 2;
                // Parameters run up to the first byte in 0x40 to 0x7e, which names the command:
                // after the bracket, 2;1H gives the parameters 2;1 and the final byte H.
                while (final_at < bytes.size() && (bytes[final_at] < 0x40 || bytes[final_at] > 0x7e))
                    ++final_at;
                ASSERT_LT(final_at, bytes.size());
                sequence(bytes.substr(i + 2, final_at - i - 2), bytes[final_at]);
                i = final_at + 1;
            } else if (byte == '\n') {
                ASSERT_TRUE(m_known) << "a relative move from an unknown place";
                ASSERT_LT(m_row + 1, m_rows) << "a line feed would scroll";
                // The column stays as it is, because without output processing a line feed does
                // not return to the left edge.
                ++m_row;
                ++i;
            } else if (byte == '\b') {
                ASSERT_TRUE(m_known);
                m_column = std::max(0, m_column - 1);
                ++i;
            } else if (byte == '\r') {
                // Sets the column but leaves m_known alone, so a place that was unknown stays
                // unknown until an absolute move.
                m_column = 0;
                ++i;
            } else {
                // The lead byte tells the length, and the mask keeps its payload bits. For the
                // half block, e2 gives length 3 and payload 2; adding six bits each from 96 and 80
                // makes 0x96 and then 0x2580.
                const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
                char32_t code = length == 1 ? byte : static_cast<char32_t>(byte & (0x7F >> length));
                for (std::size_t k = 1; k < length; ++k)
                    code = (code << 6) | static_cast<char32_t>(bytes[i + k] & 0x3F);
                ASSERT_TRUE(m_known) << "text written at an unknown place";
                at(m_row, m_column) = Cell { code, m_foreground, m_background };
                // Autowrap off: the last column is written again and again,
                // and the writer may not count on where the cursor is.
                if (m_column + 1 < m_columns)
                    ++m_column;
                else
                    m_known = false;
                i += length;
            }
        }
    }

    // Blanks are equal whatever their foreground.
    void expect_shows(const CellGrid& grid, const std::string& what) const
    {
        for (int row = 0; row < m_rows; ++row) {
            for (int column = 0; column < m_columns; ++column) {
                const Cell want = grid.at(row, column);
                const Cell have = m_cells[static_cast<std::size_t>(row * m_columns + column)];
                const bool same = want.glyph == have.glyph && want.background == have.background
                    && (want.glyph == U' ' || want.foreground == have.foreground);
                ASSERT_TRUE(same) << what << ": cell " << row << ", " << column;
            }
        }
    }

private:
    // Lies outside the 16 colours, so a blank left by inserting or deleting that the writer fails
    // to repaint cannot match the wanted cell.
    static constexpr CellColour unknown_colour = 99;

    Cell& at(int row, int column) { return m_cells[static_cast<std::size_t>(row * m_columns + column)]; }

    // Expects n at the 38 or 48 and moves it to the last number of that colour, so the caller's
    // increment lands on the next attribute. In 38;2;170;85;0;48;2;0;0;0 it goes from 0 to 4, and
    // the loop continues at the 48. Only the form belonging to m_depth is accepted.
    CellColour colour_of(const std::vector<int>& numbers, std::size_t& n) const
    {
        for (CellColour colour = 0; colour < 16; ++colour) {
            if (m_depth == ColourDepth::Palette256 && numbers[n + 1] == 5 && numbers[n + 2] == palette_256_of(colour)) {
                n += 2;
                return colour;
            }
            const Rgb rgb = cga_rgb[colour];
            if (m_depth == ColourDepth::TrueColour && numbers[n + 1] == 2 && numbers[n + 2] == rgb.r
                && numbers[n + 3] == rgb.g && numbers[n + 4] == rgb.b) {
                n += 4;
                return colour;
            }
        }
        ADD_FAILURE() << "a colour not of the 16";
        return unknown_colour;
    }

    void sequence(const std::string& parameters, char final_byte)
    {
        if (!parameters.empty() && (parameters[0] == '?' || parameters.back() == ' '))
            return; // modes and the cursor's shape
        std::vector<int> numbers;
        std::size_t at_char = 0;
        // Splits at the semicolons. The last field ends at the string's size, which puts at_char
        // one past it and ends the loop. Each field must hold a number, as stoi throws on an empty
        // one.
        while (at_char <= parameters.size() && !parameters.empty()) {
            const std::size_t stop = std::min(parameters.find(';', at_char), parameters.size());
            numbers.push_back(std::stoi(parameters.substr(at_char, stop - at_char)));
            at_char = stop + 1;
        }
        // A move, insertion or deletion without a number counts as one, as in the single step up.
        const int count = numbers.empty() ? 1 : numbers[0];
        switch (final_byte) {
        case 'H':
            m_row = numbers.empty() ? 0 : numbers[0] - 1;
            m_column = numbers.size() < 2 ? 0 : numbers[1] - 1;
            // An absolute move is the one thing that makes the place known, at the start and after
            // a write in the last column.
            m_known = true;
            break;
        case 'A':
        case 'B':
        case 'C':
        case 'D':
            ASSERT_TRUE(m_known) << "a relative move from an unknown place";
            if (final_byte == 'A')
                m_row = std::max(0, m_row - count);
            else if (final_byte == 'B')
                m_row = std::min(m_rows - 1, m_row + count);
            else if (final_byte == 'C')
                m_column = std::min(m_columns - 1, m_column + count);
            else
                m_column = std::max(0, m_column - count);
            break;
        // Clears with the current pen, which is why a full frame resets the colours before it
        // clears. The cursor does not move.
        case 'J': std::fill(m_cells.begin(), m_cells.end(), Cell { U' ', m_foreground, m_background }); break;
        case 'P':
        case '@': {
            ASSERT_TRUE(m_known);
            auto row_begin = m_cells.begin() + m_row * m_columns;
            const Cell blank { U' ', unknown_colour, unknown_colour };
            // No more cells can go than lie between the cursor and the row's end. With abcdef, the
            // cursor on b and a count of 2, deleting gives adef and two blanks, while inserting
            // gives a, two blanks and bcd.
            const int n = std::min(count, m_columns - m_column);
            if (final_byte == 'P') {
                std::copy(row_begin + m_column + n, row_begin + m_columns, row_begin + m_column);
                std::fill(row_begin + m_columns - n, row_begin + m_columns, blank);
            } else {
                // Source and target overlap and the target lies to the right, so the copy has to
                // start from the end or it would overwrite cells not yet moved.
                std::copy_backward(row_begin + m_column, row_begin + m_columns - n, row_begin + m_columns);
                std::fill(row_begin + m_column, row_begin + m_column + n, blank);
            }
            break;
        }
        case 'm':
            if (numbers.empty())
                numbers.push_back(0);
            // The index is shared with colour_of, which skips a colour's own numbers. Otherwise
            // the zeros in 48;2;0;0;0 would be taken for resets.
            for (std::size_t n = 0; n < numbers.size(); ++n) {
                if (numbers[n] == 0) {
                    m_foreground = m_background = terminal_colour;
                } else if (numbers[n] == 39) {
                    m_foreground = terminal_colour;
                } else if (numbers[n] == 49) {
                    m_background = terminal_colour;
                } else if (numbers[n] == 38) {
                    m_foreground = colour_of(numbers, n);
                } else if (numbers[n] == 48) {
                    m_background = colour_of(numbers, n);
                }
            }
            break;
        default: ADD_FAILURE() << "unexpected sequence ending in " << final_byte;
        }
    }

    int m_columns;
    int m_rows;
    ColourDepth m_depth;
    std::vector<Cell> m_cells;
    int m_row = 0;
    int m_column = 0;
    // False until the first absolute move, and again after a write in the last column. Relative
    // moves and text fail the test while it is false.
    bool m_known = false;
    CellColour m_foreground = terminal_colour;
    CellColour m_background = terminal_colour;
};

TEST(TerminalFrameWriterTest, UpdatesDrawExactlyTheGridOnAModelTerminal)
{
    // Random pictures of a few colours, changed at random cells and by runs
    // moved sideways with new cells coming in, one update after another.
    constexpr int columns = 60;
    constexpr int rows = 8;
    const CellColour colours[] { black, green, red, brown };
    // The fixed seed gives the same stream of random numbers on each run, so a failure can be
    // repeated.
    std::mt19937 random(6);
    const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    const auto random_cell = [&] {
        const CellColour upper = colours[pick(4)];
        // One time in three the lower half repeats the upper on purpose, and a free pick matches
        // one time in four, so about half of these cells are blanks.
        const CellColour lower = pick(3) == 0 ? upper : colours[pick(4)];
        return upper == lower ? Cell { U' ', upper, upper } : Cell { upper_half_block, upper, lower };
    };
    for (const ColourDepth depth : { ColourDepth::TrueColour, ColourDepth::Palette256 }) {
        for (int run = 0; run < 40; ++run) {
            // Writer and terminal start afresh together, since the writer's idea of pen and cursor
            // must agree with the terminal it draws on.
            FrameWriter writer(depth);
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
                    const int first = pick(columns - 34 + 1);
                    // A run has at least 34 cells and ends at column 60 at the latest: with first
                    // at 20, pick(7) adds 0 to 6 and last is 54 to 60.
                    const int last = first + 34 + pick(columns - 34 - first + 1);
                    const int shift = (1 + pick(12)) * (pick(2) == 0 ? 1 : -1);
                    for (int column = first; column < last; ++column) {
                        const int from = column + shift;
                        // Reads from shown, not next, so cells already moved in this run are not
                        // moved twice. A positive shift moves the run left, and places whose
                        // source lies outside the run get new cells.
                        next.at(row, column) = from >= first && from < last ? shown.at(row, from) : random_cell();
                    }
                }
                out.clear();
                const bool cursor_shown = pick(4) == 0;
                // The model ignores showing and hiding. The random cursor matters because placing
                // it leaves the terminal's cursor away from the last cell drawn, and the following
                // update has to start from there.
                writer.update(shown, next, CursorState { cursor_shown, pick(rows), pick(columns) }, out);
                terminal.play(out);
                terminal.expect_shows(next, "update " + std::to_string(step) + " of run " + std::to_string(run));
                // Without this, one mismatch would be carried into the updates that follow and
                // reported again and again.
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
    FrameWriter writer(ColourDepth::TrueColour);
    CellGrid before(50, 1);
    for (int column = 0; column < 50; ++column)
        before.at(0, column).glyph = U'a' + static_cast<char32_t>(column % 26);
    std::string out;
    writer.full_frame(before, CursorState {}, out);
    CellGrid after = before;
    // Columns here count from 0, so the run is 5 to 42. Its last two cells take the letters of
    // columns 43 and 44, which are 17 and 18 modulo 26: r and s.
    for (int column = 5; column < 43; ++column)
        after.at(0, column) = before.at(0, column + 2);
    out.clear();
    // Deleting pulls the whole rest of the row left, including columns 43 to 49, which should
    // stay. Inserting two cells at column 41 pushes them back. Moves and letters take 21 bytes,
    // against 44 for a jump and 38 letters.
    writer.update(before, after, CursorState {}, out);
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
    // A null pointer is valid input and, like an unrecognised word, selects the 256 colours.
    EXPECT_EQ(colour_depth_from(nullptr), ColourDepth::Palette256);
    EXPECT_EQ(colour_depth_from("yes"), ColourDepth::Palette256);

    // Black, green, red, brown, light grey, light red, yellow, white.
    const std::pair<CellColour, int> nearest[] { { 0, 16 }, { 2, 34 }, { 4, 124 }, { 6, 130 }, { 7, 248 }, { 12, 203 },
        { 14, 227 }, { 15, 231 } };
    // The colour cube starts at 16 with levels 0, 95, 135, 175, 215 and 255. Green 0;170;0 is
    // nearest to level 3 of green, so 16 + 3 * 6 = 34. Light grey goes to the grey ramp instead,
    // because 248 is 168 in each channel, closer to 170 than the cube's 175.
    for (const auto& [colour, index] : nearest)
        EXPECT_EQ(palette_256_of(colour), index) << "CGA colour " << static_cast<int>(colour);
}

} // namespace
} // namespace ormit::platform::terminal
