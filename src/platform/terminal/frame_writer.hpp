#pragma once
// Cells -> the bytes that show them. A full frame clears the terminal and
// writes every cell that is not blank; an update writes only the cells that
// differ from what the terminal shows, jumps the cursor over unchanged runs
// (or writes them again where that is shorter) and names a colour only when
// it changes. A run of cells that moved sideways (a ticker) is moved by the
// terminal itself. Each is one synchronized update, built in one buffer for
// one write.

#include "platform/palette.hpp"
#include "platform/terminal/cells.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ormit::platform::terminal {

// Colours16: the terminal's 16 standard colours, which the adapter's 16
// colour numbers name directly (its own RGB values are the terminal's); the
// shades of a monochrome monitor take the standard colours of its hue.
enum class ColourDepth : std::uint8_t { TrueColour, Palette256, Colours16 };

// From the COLORTERM variable: truecolor or 24bit, else the 256 colours;
// with TERM too, the 16 colours of a terminal known to have no more (the
// Linux console, names ending in -16color or -8color, ansi, vt100...).
ColourDepth colour_depth_from(const char* colorterm, const char* term = nullptr);

// The standard colour (0..15: black, red, green, yellow, blue, magenta,
// cyan, white, then the bright ones) of a CGA colour number.
constexpr int standard_colour_of(int colour)
{
    // CGA: bit 0 blue, 1 green, 2 red, 3 bright; standard: bit 0 red, 1
    // green, 2 blue.
    return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2) | (colour & 8);
}

// The nearest of the 256 colours (16..255, whose values are fixed) to each
// colour of the palette; a colour with a hue is never given a grey.
std::array<int, 16> nearest_256_of(const Palette& palette);

// The terminal's cursor after an update; rows and columns from 0.
struct CursorState {
    bool visible = false;
    int row = 0;
    int column = 0;
    friend constexpr bool operator==(CursorState, CursorState) = default;
};

class FrameWriter {
public:
    // Colours are named by their RGB values in the palette, or by the
    // nearest of the 256 to them.
    FrameWriter(ColourDepth depth, const Palette& palette);

    // The palette of the cells written from now on; cells already shown keep
    // the colours they were written in.
    void set_palette(const Palette& palette);
    const Palette& palette() const { return m_palette; }

    // Appends a frame that clears the terminal and draws the grid.
    void full_frame(const CellGrid& grid, CursorState cursor, std::string& out);
    // Appends what turns previous into next (grids of one size), looking
    // only at the rows marked in rows (at all rows when it is empty);
    // nothing at all when they are equal and the cursor stays.
    void update(const CellGrid& previous, const CellGrid& next, CursorState cursor, std::string& out,
        std::span<const std::uint8_t> rows = {});

private:
    struct CellPlace {
        int row = 0;
        int column = 0;
    };

    // A run of a row moved sideways: the cells from first to last (one past)
    // hold what stood shift cells to their right (to their left when shift
    // is below 0).
    struct RowShift {
        int row = 0;
        int first = 0;
        int last = 0;
        int shift = 0;
    };

    bool pen_fits(const Cell& cell) const;
    // Finds the rows of next whose changes are mostly a run moved sideways,
    // writes the moves and keeps in m_shifted what those rows then show.
    void shift_rows(
        const CellGrid& previous, const CellGrid& next, std::span<const std::uint8_t> rows, std::string& out);
    // Collects the places where next differs from previous (from a blank
    // terminal when there is none) into m_changed.
    void find_changes(const CellGrid* previous, const CellGrid& next, std::span<const std::uint8_t> rows);
    void write_changes(const CellGrid& next, std::string& out);
    void rewrite_gap(const CellGrid& next, int row, int column, std::string& out);
    void move_to(int row, int column, std::string& out);
    void use_colours(const Cell& cell, std::string& out);
    void place_cursor(CursorState cursor, std::string& out);

    ColourDepth m_depth;
    Palette m_palette;
    std::array<int, 16> m_nearest_256;
    // The standard colour of each colour number, for the 16 colours.
    std::array<int, 16> m_standard;
    // What the terminal's pen and cursor are; a row of -1 is not known.
    CellColour m_foreground = terminal_colour;
    CellColour m_background = terminal_colour;
    int m_row = -1;
    int m_column = -1;
    bool m_cursor_visible = false;
    std::vector<CellPlace> m_changed;
    // Rows after a sideways move, as the terminal shows them, by row;
    // empty for the rows that did not move.
    std::vector<std::vector<Cell>> m_shifted;
};

} // namespace ormit::platform::terminal
