#pragma once
// What the terminal shows, as a grid of cells the size of the terminal. The
// text screen becomes its own characters in their attribute colours; the
// graphics screen becomes upper-half-block cells, two pixels to a cell,
// scaled to fit the terminal and centred in a border of the background
// colour, as the adapter shows it.

#include "platform/frame.hpp"
#include "screen/machine.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace ormit::platform::terminal {

// A cell's colour: a CGA colour number 0..15, or the terminal's own colour.
using CellColour = std::uint8_t;
constexpr CellColour terminal_colour = 16;

struct Cell {
    char32_t glyph = U' ';
    CellColour foreground = terminal_colour;
    CellColour background = terminal_colour;
    friend constexpr bool operator==(Cell, Cell) = default;
};

// Rows and columns counted from 0.
class CellGrid {
public:
    CellGrid() = default;
    CellGrid(int columns, int rows);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    Cell& at(int row, int column) { return m_cells[index(row, column)]; }
    const Cell& at(int row, int column) const { return m_cells[index(row, column)]; }
    // Every cell blank in the terminal's colours.
    void clear();
    // The row of another grid of the same width.
    void copy_row(const CellGrid& from, int row);
    friend bool operator==(const CellGrid&, const CellGrid&) = default;

private:
    std::size_t index(int row, int column) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) + static_cast<std::size_t>(column);
    }

    int m_columns = 0;
    int m_rows = 0;
    std::vector<Cell> m_cells;
};

// Where the picture stands: its first column and row (from 0), its width in
// columns and its height in half cells (a cell holds two picture rows).
struct PictureLayout {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(PictureLayout, PictureLayout) = default;
};

// The 320 x 200 picture on a terminal of this size: when the terminal holds
// 320 columns and 120 rows, every pixel shown and the rows stretched to the
// 4:3 shape of the original display; when it holds 320 x 100, every pixel
// shown as it is; otherwise scaled down to fit, 4:3. Centred in any case.
PictureLayout picture_layout(int columns, int rows);

// A picture whose indices stand for CGA colour numbers: colours holds the
// number of each index (Frame::dots and Frame::colour_numbers).
struct ColourPicture {
    const Picture& picture;
    std::span<const std::uint8_t> colours;
    std::uint8_t at(int x, int y) const { return colours[picture.at(x, y)]; }
};

// The picture of a frame of the graphics screen in the colours it shows.
inline ColourPicture colour_picture_of(const Frame& frame)
{
    return ColourPicture { frame.dots, frame.colour_numbers };
}

// Puts a picture into the cells of a grid: the picture where the layout puts
// it, each half cell in the colour most of its pixels have (a tie goes to a
// colour other than the background), everything else blank in the
// background colour. A cell whose halves have one colour is a blank in that
// colour. Works a cell row at a time, so that a change of a few picture rows
// costs a few cell rows.
class PictureScaler {
public:
    PictureScaler() = default;
    PictureScaler(int picture_width, int picture_height, PictureLayout layout);

    const PictureLayout& layout() const { return m_layout; }
    // The picture rows that a cell row shows, first and one past the last;
    // first == last when it shows none.
    std::pair<int, int> picture_rows(int row) const;
    void fill_row(const ColourPicture& picture, CellColour background, CellGrid& grid, int row) const;
    // Only the cells of the row that show any of the picture columns first
    // to last; the others keep what they hold.
    void fill_row_columns(
        const ColourPicture& picture, CellColour background, CellGrid& grid, int row, int first, int last) const;
    void fill(const ColourPicture& picture, CellColour background, CellGrid& grid) const;

private:
    // The colour of half cell (column, half), the picture's half rows
    // counted from the layout's top.
    CellColour half_colour(const ColourPicture& picture, CellColour background, int x, int y) const;

    PictureLayout m_layout {};
    // The first picture column of each layout column and the end of the
    // last; the same for rows and half cells.
    std::vector<int> m_xs;
    std::vector<int> m_ys;
    bool m_one_pixel_each = false;
};

void picture_cells(const ColourPicture& picture, const PictureLayout& layout, CellColour background, CellGrid& grid);

// Whether a picture of this size shows in the layout with every pixel.
bool every_pixel_shown(const PictureLayout& layout, int picture_width, int picture_height);

// The grid row that shows the middle of a character cell of the graphics
// screen (rows and columns of 8 x 8 pixels, from 0) in the layout; -1 when
// the layout shows no picture there.
int glyph_row(const PictureLayout& layout, int picture_height, int cell_row);
int glyph_column(const PictureLayout& layout, int picture_width, int cell_column);

// The characters on a picture of the graphics screen shown scaled down:
// the character cells that hold one glyph of the font in the text colour on
// colour 0 (the prompt, the ticker) are drawn as that character in that
// colour on colour 0, so that they can be read where the pixels cannot. The
// picture is scaled without them (their cells in colour 0); each run of
// them in a row (the blanks between included) becomes one run of
// characters from the grid cell that shows the middle of its first, in the
// grid row that shows the middle of the character row.
class PictureText {
public:
    // Reads the character rows of the frame that hold a dot row marked in
    // dot_rows (all of them when it is empty, or the first time).
    void read(const Frame& frame, const Font& font, std::span<const std::uint8_t> dot_rows = {});
    // The frame's picture with the cells of characters in colour 0.
    ColourPicture picture(const Frame& frame) const { return ColourPicture { m_picture, frame.colour_numbers }; }
    // The character rows whose dots changed in the last read.
    bool row_read(int cell_row) const { return m_read[static_cast<std::size_t>(cell_row)] != 0; }
    // The character rows whose characters (or their places) changed in the
    // last read: read, and not found as they were.
    bool text_changed(int cell_row) const { return m_read[static_cast<std::size_t>(cell_row)] == 2; }
    // Writes the characters into the grid rows marked in grid_rows (all when
    // it is empty).
    void draw(const Frame& frame, const PictureLayout& layout, CellGrid& grid,
        std::span<const std::uint8_t> grid_rows = {}) const;

private:
    Picture m_picture;
    // The code of each character cell; -1: no glyph, ' ': blank.
    std::vector<int> m_codes;
    // Per character row: 0 not read, 1 read, 2 read and its codes changed.
    std::vector<std::uint8_t> m_read;
    int m_columns = 0;
    // The glyphs of the font read with last.
    std::optional<GlyphIndex> m_glyphs;
};

// The cells of a graphics frame as the half-block renderer shows them: the
// picture in the layout, and where it is scaled down, its characters.
void graphics_cells(const Frame& frame, const Font& font, const PictureLayout& layout, CellGrid& grid);

// Fills the grid with the text screen of a frame from its top-left corner.
// The adapter's usual attribute, light grey on black, shows in the
// terminal's own colours; without colours every cell does.
void text_cells(const Frame& frame, CellGrid& grid, bool colours = true);

// The smallest grid that shows the prompt of the start.
constexpr int smallest_columns = 40;
constexpr int smallest_rows = 10;
bool too_small(int columns, int rows);
// A blank grid with one line in its middle row, centred, that says how
// large the terminal must be and how large it is ("40 × 10 needed, 30 × 6
// here"), on two rows where one is too narrow for it.
void notice_cells(CellGrid& grid);

} // namespace ormit::platform::terminal
