// Frame -> ColourPicture (CGA colour numbers) -> cells. Scaling works on
// boxes of source pixels: each half cell covers the pixels whose position,
// scaled, falls into it, at least one, and takes their commonest colour.

#include "platform/terminal/cells.hpp"

#include "platform/cp866.hpp"
#include "platform/terminal/escapes.hpp"
#include "screen/colours.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

namespace ormit::platform::terminal {

namespace {

// One terminal column for each pixel column, and one terminal row for two pixel rows.
constexpr int full_columns = screen_width;
constexpr int full_rows = screen_height / 2;
// 200 pixel rows stretched to 240 half cells give 320:240, the 4:3 screen.
constexpr int stretched_height = screen_width * 3 / 4;
constexpr std::uint8_t usual_attribute = 7;
constexpr int dots_per_glyph = 8;
constexpr char32_t full_block = U'\u2588';

// True when all eight lines of the glyph are 0xFF. The code is used as an index without a check,
// so it must not be negative; PictureText::read tests that first.
bool full_glyph(const Font& font, int code)
{
    for (int line = 0; line < dots_per_glyph; ++line) {
        if (font[static_cast<std::size_t>(code * dots_per_glyph + line)] != 0xFF)
            return false;
    }
    return true;
}

// The code of a cursor cell in the colour of index 0..3 is cursor_code plus
// the index: beyond the font's codes.
constexpr int cursor_code = 0x100;

// The index that every dot of a character cell (from 0) has; -1 where they
// differ.
int one_colour(const Frame& frame, int cell_row, int cell_column)
{
    // The top left dot is the measure for the other 63. The result can be 0, the background, which
    // PictureText::read does not take for a cursor.
    const int colour = frame.dots.at(cell_column * dots_per_glyph, cell_row * dots_per_glyph);
    for (int line = 0; line < dots_per_glyph; ++line) {
        for (int i = 0; i < dots_per_glyph; ++i) {
            if (frame.dots.at(cell_column * dots_per_glyph + i, cell_row * dots_per_glyph + line) != colour)
                return -1;
        }
    }
    return colour;
}

// First source position of each of count boxes over size positions, and the
// end of the last.
std::vector<int> box_starts(int size, int count)
{
    // 320 positions in 64 boxes start at 0, 5, 10 and so on, and the extra last entry is 320. With
    // more boxes than positions starts repeat: 200 in 240 gives 0, 0, 1, 2. A box can thus look
    // empty, and whoever reads the starts has to give it at least one position. The count is a
    // divisor and must be above 0; the product is formed in long so that it does not overflow int.
    std::vector<int> starts(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i <= count; ++i)
        starts[static_cast<std::size_t>(i)] = static_cast<int>(static_cast<long>(i) * size / count);
    return starts;
}

} // namespace

// Negative sizes become 0 before they are multiplied as unsigned numbers. The cells are sized from
// the members, not the parameters, which works because m_columns and m_rows are declared before
// m_cells.
CellGrid::CellGrid(int columns, int rows)
    : m_columns(std::max(columns, 0))
    , m_rows(std::max(rows, 0))
    , m_cells(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows))
{
}

void CellGrid::clear() { std::fill(m_cells.begin(), m_cells.end(), Cell {}); }

void CellGrid::copy_row(const CellGrid& from, int row)
{
    // The length copied is this grid's width, so a narrower source would be read beyond its row.
    // The row must exist in both grids.
    const auto begin = from.m_cells.begin() + static_cast<std::ptrdiff_t>(from.index(row, 0));
    std::copy(begin, begin + m_columns, m_cells.begin() + static_cast<std::ptrdiff_t>(index(row, 0)));
}

// The two full sizes are tried from the larger down, then the scaled one. For 80 columns and 24
// rows the width is min(80, 24 * 2 * 4 / 3) = 64 and the height (64 * 3 + 2) / 4 = 48 half cells,
// which fills the 24 rows and leaves 8 columns on the left.
PictureLayout picture_layout(int columns, int rows)
{
    int width = 0;
    int height = 0;
    if (columns >= full_columns && rows * 2 >= stretched_height) {
        width = full_columns;
        height = stretched_height;
    } else if (columns >= full_columns && rows >= full_rows) {
        width = full_columns;
        height = screen_height;
    } else {
        // Width and height stay at least 1 even for a terminal of size 0, since box_starts divides
        // by them.
        width = std::max(1, std::min(columns, rows * 2 * 4 / 3));
        height = std::clamp((width * 3 + 2) / 4, 1, std::max(1, rows * 2));
    }
    // Rounded up: an odd height takes the upper half of one more cell row.
    const int cell_rows = (height + 1) / 2;
    return PictureLayout { std::max(0, (columns - width) / 2), std::max(0, (rows - cell_rows) / 2), width, height };
}

// With equal widths and no fewer half rows than picture rows, each box is a single pixel.
// half_colour then reads that pixel and skips the counting.
PictureScaler::PictureScaler(int picture_width, int picture_height, PictureLayout layout)
    : m_layout(layout)
    , m_xs(box_starts(picture_width, layout.width))
    , m_ys(box_starts(picture_height, layout.height))
    , m_one_pixel_each(layout.width == picture_width && layout.height >= picture_height)
{
}

std::pair<int, int> PictureScaler::picture_rows(int row) const
{
    // Clipped to the layout at both ends, so a row above or below the picture gives first_half >=
    // end_half and the empty answer. In a layout of 48 half rows for 200 picture rows, its first
    // cell row covers half rows 0 and 1, and so picture rows 0 up to 8.
    const int first_half = std::max(0, (row - m_layout.top) * 2);
    const int end_half = std::min(m_layout.height, (row - m_layout.top) * 2 + 2);
    if (first_half >= end_half)
        return { 0, 0 };
    const int first = m_ys[static_cast<std::size_t>(first_half)];
    // A box whose start repeats still shows one row, as in half_colour; the + 1 counts that row
    // in.
    const int last
        = std::max(m_ys[static_cast<std::size_t>(end_half - 1)] + 1, m_ys[static_cast<std::size_t>(end_half)]);
    return { first, last };
}

// Takes x within the layout's width without a check; the callers test it. A y outside is allowed:
// the lower half of the last cell has no picture when the height is odd, and gets the background.
CellColour PictureScaler::half_colour(const ColourPicture& picture, CellColour background, int x, int y) const
{
    if (y < 0 || y >= m_layout.height)
        return background;
    const int x0 = m_xs[static_cast<std::size_t>(x)];
    const int y0 = m_ys[static_cast<std::size_t>(y)];
    if (m_one_pixel_each)
        return picture.at(x0, y0);
    // Where the next box starts at the same pixel, this one is still given one pixel, so that
    // there is something to count.
    const int x1 = std::max(x0 + 1, m_xs[static_cast<std::size_t>(x) + 1]);
    const int y1 = std::max(y0 + 1, m_ys[static_cast<std::size_t>(y) + 1]);
    const std::uint8_t* const numbers = picture.colours.data();
    const auto width = static_cast<std::size_t>(picture.picture.width);
    // Most boxes have one colour, which is then theirs.
    const std::uint8_t* const indices = picture.picture.indices.data();
    // Compares indices, not colours, which saves a look-up for each pixel. Two indices may share
    // one colour number; such a box fails this test and is settled by the counts below.
    const std::uint8_t first_index = indices[static_cast<std::size_t>(y0) * width + static_cast<std::size_t>(x0)];
    bool one_index = true;
    for (int sy = y0; sy < y1 && one_index; ++sy) {
        const std::uint8_t* const row = indices + static_cast<std::size_t>(sy) * width;
        for (int sx = x0; sx < x1; ++sx)
            one_index = one_index && row[sx] == first_index;
    }
    if (one_index)
        return static_cast<CellColour>(numbers[first_index] & 15U);
    // One count for each colour number; the mask with 15 keeps the subscript within the array.
    std::array<int, 16> counts {};
    // Along rows of the picture, through local pointers.
    int* const count = counts.data();
    // The colours the box has, one bit each: a box has a few of the 16.
    unsigned present = 0;
    for (int sy = y0; sy < y1; ++sy) {
        const std::uint8_t* const row = picture.picture.indices.data() + static_cast<std::size_t>(sy) * width;
        for (int sx = x0; sx < x1; ++sx) {
            const unsigned colour = numbers[row[sx]] & 15U;
            ++count[colour];
            present |= 1U << colour;
        }
    }
    // From the lowest colour up, so that of equal scores the first wins.
    int best = 0;
    // Below any real score, so the first colour present is always taken.
    int best_score = -1;
    // Each step clears the lowest bit set, so the loop runs once for each colour present and not
    // 16 times.
    for (; present != 0; present &= present - 1) {
        const int colour = std::countr_zero(present);
        // Doubling leaves room for the tie-break without upsetting a majority: 8 pixels against 8
        // of the background score 17 to 16, but 8 against 9 score 17 to 18.
        const int score = count[colour] * 2 + (colour != background ? 1 : 0);
        if (score > best_score) {
            best = colour;
            best_score = score;
        }
    }
    return static_cast<CellColour>(best);
}

// Writes every cell of the row, border included, so whatever the row held is lost. Characters
// therefore have to be drawn after it.
void PictureScaler::fill_row(const ColourPicture& picture, CellColour background, CellGrid& grid, int row) const
{
    const Cell border { U' ', background, background };
    // A layout with top 3 puts half rows 4 and 5 into grid row 5. Rows above the picture give a
    // negative number, which the next test turns into border.
    const int upper_half = (row - m_layout.top) * 2;
    const bool picture_row = upper_half >= 0 && upper_half < m_layout.height;
    for (int column = 0; column < grid.columns(); ++column) {
        const int x = column - m_layout.left;
        if (!picture_row || x < 0 || x >= m_layout.width) {
            grid.at(row, column) = border;
            continue;
        }
        const CellColour upper = half_colour(picture, background, x, upper_half);
        const CellColour lower = half_colour(picture, background, x, upper_half + 1);
        // A cell of one colour is a blank: it looks the same and needs no
        // foreground colour.
        grid.at(row, column) = upper == lower ? Cell { U' ', upper, upper } : Cell { upper_half_block, upper, lower };
    }
}

// Walks the layout's columns and redoes those whose boxes meet the picture columns first to last,
// last included. With 5 pixels to a column, 7 to 11 touch columns 1 (5 to 9) and 2 (10 to 14). The
// border is not written, so the row must have been filled once before with the same layout.
void PictureScaler::fill_row_columns(
    const ColourPicture& picture, CellColour background, CellGrid& grid, int row, int first, int last) const
{
    const int upper_half = (row - m_layout.top) * 2;
    if (upper_half < 0 || upper_half >= m_layout.height)
        return;
    for (int x = 0; x < m_layout.width; ++x) {
        const int x0 = m_xs[static_cast<std::size_t>(x)];
        // The starts never decrease, so no later column can meet the range either.
        if (x0 > last)
            break;
        // The same end as in half_colour, so that a column counts as touched exactly when its
        // colour is taken from one of the changed pixels.
        const int x1 = std::max(x0 + 1, m_xs[static_cast<std::size_t>(x) + 1]);
        const int column = x + m_layout.left;
        if (x1 <= first || column >= grid.columns())
            continue;
        const CellColour upper = half_colour(picture, background, x, upper_half);
        const CellColour lower = half_colour(picture, background, x, upper_half + 1);
        grid.at(row, column) = upper == lower ? Cell { U' ', upper, upper } : Cell { upper_half_block, upper, lower };
    }
}

void PictureScaler::fill(const ColourPicture& picture, CellColour background, CellGrid& grid) const
{
    for (int row = 0; row < grid.rows(); ++row)
        fill_row(picture, background, grid, row);
}

void picture_cells(const ColourPicture& picture, const PictureLayout& layout, CellColour background, CellGrid& grid)
{
    // The box starts are worked out for this one call; a PictureScaler that is kept works them out
    // once for many rows or frames.
    PictureScaler(picture.picture.width, picture.picture.height, layout).fill(picture, background, grid);
}

bool every_pixel_shown(const PictureLayout& layout, int picture_width, int picture_height)
{
    // The height may be larger, since stretching only repeats rows, as with 240 half rows for 200.
    // The PictureScaler constructor makes the same test, and the two have to agree.
    return layout.width == picture_width && layout.height >= picture_height;
}

int glyph_row(const PictureLayout& layout, int picture_height, int cell_row)
{
    if (picture_height <= 0)
        return -1;
    // Scales the middle pixel row of the character, then halves it, as a cell holds two half rows.
    // With 200 picture rows in 48 half rows, character row 10 has its middle at 84, which gives
    // half row 20 and grid row top + 10.
    const int half = (cell_row * dots_per_glyph + dots_per_glyph / 2) * layout.height / picture_height;
    return half < layout.height ? layout.top + half / 2 : -1;
}

int glyph_column(const PictureLayout& layout, int picture_width, int cell_column)
{
    if (picture_width <= 0)
        return -1;
    // Like glyph_row but without the halving, since a cell is one layout column wide: in 64
    // columns for 320 pixels, character column 10 comes to 84 * 64 / 320 = 16.
    const int column = (cell_column * dots_per_glyph + dots_per_glyph / 2) * layout.width / picture_width;
    return column < layout.width ? layout.left + column : -1;
}

// Keeps its own copy of the dots, finds the code of each character cell in the frame and wipes the
// recognised characters from the copy. picture and draw rely on what is left here, so a read has
// to come before both.
void PictureText::read(const Frame& frame, const Font& font, std::span<const std::uint8_t> dot_rows)
{
    const int cell_rows = frame.dots.height / dots_per_glyph;
    const int columns = frame.dots.width / dots_per_glyph;
    // A frame of another size makes the kept codes and dots useless: everything is read again,
    // whatever dot_rows marks.
    const bool fresh = m_picture.width != frame.dots.width || m_picture.height != frame.dots.height;
    const bool all = dot_rows.empty() || fresh;
    if (all)
        m_picture = frame.dots;
    if (fresh) {
        m_columns = columns;
        m_codes.assign(static_cast<std::size_t>(cell_rows * columns), -1);
    }
    // Cleared on every read, so row_read and text_changed speak of the latest one only.
    m_read.assign(static_cast<std::size_t>(cell_rows), 0);
    // The glyph index is kept from read to read and built anew only when it does not belong to
    // this font.
    if (!m_glyphs || !m_glyphs->indexes(font))
        m_glyphs.emplace(font);
    const auto width = static_cast<std::size_t>(frame.dots.width);
    for (int cell_row = 0; cell_row < cell_rows; ++cell_row) {
        const int first = cell_row * dots_per_glyph;
        if (!all) {
            const auto begin = dot_rows.begin() + first;
            // Looks for the value 1 itself, so a mark has to be exactly 1. dot_rows needs an entry
            // for each dot row of the character rows.
            if (std::find(begin, begin + dots_per_glyph, std::uint8_t { 1 }) == begin + dots_per_glyph)
                continue;
            // The copy still has the holes of characters wiped by an earlier read. Without fresh
            // dots, a character that has gone would leave its hole in the picture.
            std::copy_n(
                frame.dots.indices.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(first) * width),
                dots_per_glyph * width,
                m_picture.indices.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(first) * width));
        }
        // After a change of size each row counts as changed text, even where the codes come out as
        // they were set.
        m_read[static_cast<std::size_t>(cell_row)] = fresh ? 2 : 1;
        // Whether the cells just before hold characters, blanks among them.
        bool after_text = false;
        for (int column = 0; column < columns; ++column) {
            int code = m_glyphs->code_of(frame, cell_row + 1, column + 1);
            // A solid cell is more likely part of a drawing than a character. As -1 it stays in
            // the picture, unless the cursor rule below takes it.
            if (code >= 0 && code != ' ' && full_glyph(font, code))
                code = -1;
            const bool text = code > ' ';
            // A cell of one colour is picture, unless it ends a run of
            // characters: the line editor's cursor, an inverted blank, stays
            // right after the text.
            if (code < 0 && after_text) {
                // Index 0 is left out because it is the background, and -1 because the cell holds
                // more than one colour.
                const int colour = one_colour(frame, cell_row, column);
                if (colour > 0)
                    code = cursor_code + colour;
            }
            // Blanks carry the run on, anything else without a character ends it. text was set
            // before the cursor code was, so only one cursor cell can follow a run; a second solid
            // cell beside it stays picture.
            after_text = text || (after_text && code == ' ');
            int& kept = m_codes[static_cast<std::size_t>(cell_row * columns + column)];
            if (kept != code)
                m_read[static_cast<std::size_t>(cell_row)] = 2;
            kept = code;
            // Cells without a character keep their dots, and a blank has none to wipe.
            if (code < 0 || code == ' ')
                continue;
            // Wiped to index 0, so that the scaled picture shows no smear of the letters around
            // the characters drawn over it.
            for (int line = 0; line < dots_per_glyph; ++line) {
                std::fill_n(m_picture.indices.begin()
                        + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(first + line) * width
                            + static_cast<std::size_t>(column * dots_per_glyph)),
                    dots_per_glyph, std::uint8_t { 0 });
            }
        }
    }
}

void PictureText::draw(
    const Frame& frame, const PictureLayout& layout, CellGrid& grid, std::span<const std::uint8_t> grid_rows) const
{
    // The mask keeps the index within the four colours of the graphics screen.
    const auto ink = static_cast<CellColour>(frame.colour_numbers[frame.text_colour & 3]);
    const auto paper = static_cast<CellColour>(frame.colour_numbers[0]);
    // Before the first read m_columns is 0, and nothing is drawn.
    const int cell_rows = m_columns > 0 ? static_cast<int>(m_codes.size()) / m_columns : 0;
    for (int cell_row = 0; cell_row < cell_rows; ++cell_row) {
        const int row = glyph_row(layout, frame.dots.height, cell_row);
        if (row < 0 || row >= grid.rows())
            continue;
        // A grid row beyond the end of the marks counts as not marked.
        if (!grid_rows.empty()
            && (static_cast<std::size_t>(row) >= grid_rows.size() || grid_rows[static_cast<std::size_t>(row)] == 0))
            continue;
        const auto code_at
            = [&](int column) { return m_codes[static_cast<std::size_t>(cell_row * m_columns + column)]; };
        for (int first = 0; first < m_columns;) {
            if (code_at(first) < 0 || code_at(first) == ' ') {
                ++first;
                continue;
            }
            int end = first + 1;
            // end moves only past a cell that is not blank, so blanks inside a run belong to it
            // and those after it do not: "AB  C  " from column 0 ends at 5. A picture cell ends
            // the search.
            for (int next = end; next < m_columns && code_at(next) >= 0; ++next) {
                if (code_at(next) != ' ')
                    end = next + 1;
            }
            const int place = glyph_column(layout, frame.dots.width, first);
            // Characters keep one cell each while the picture shrinks, so a run may need more room
            // than its pixels did and is moved left to fit. With left 7 and width 26, 18
            // characters from character column 20 would start at 20, but start at 15 and end with
            // the picture at 33. A run longer than the layout starts at its left edge and goes on
            // past the right one.
            const int start = std::max(layout.left, std::min(place, layout.left + layout.width - (end - first)));
            for (int at = first; at < end; ++at) {
                const int column = start + at - first;
                if (column < 0 || column >= grid.columns())
                    continue;
                const int code = code_at(at);
                // Codes from cursor_code up are no characters: they become a full block in the
                // colour of their index, and must not reach the code table.
                grid.at(row, column) = code >= cursor_code ? Cell { full_block,
                    static_cast<CellColour>(frame.colour_numbers[static_cast<std::size_t>((code - cursor_code) & 3)]),
                    paper }
                                                           : Cell { cp866_unicode[static_cast<std::size_t>(code)], ink,
                                                                 paper };
            }
            first = end;
        }
    }
}

// The order matters: read wipes the characters from the copy, picture_cells scales that copy over
// the whole grid, and draw puts the characters on top. Where every pixel shows, the letters can be
// read as pixels and none of this is needed.
void graphics_cells(const Frame& frame, const Font& font, const PictureLayout& layout, CellGrid& grid)
{
    const auto background = static_cast<CellColour>(frame.colour_numbers[0]);
    if (every_pixel_shown(layout, frame.dots.width, frame.dots.height)) {
        picture_cells(colour_picture_of(frame), layout, background, grid);
        return;
    }
    PictureText text;
    text.read(frame, font);
    picture_cells(text.picture(frame), layout, background, grid);
    text.draw(frame, layout, grid);
}

bool too_small(int columns, int rows) { return columns < smallest_columns || rows < smallest_rows; }

void notice_cells(CellGrid& grid)
{
    grid.clear();
    if (grid.rows() == 0)
        return;
    const auto number = [](int value) {
        const std::string digits = std::to_string(value);
        // Digits and the minus sign are ASCII, so each char can become a char32_t as it is.
        return std::u32string(digits.begin(), digits.end());
    };
    const auto size = [&](int columns, int rows) { return number(columns) + U" \u00D7 " + number(rows); };
    const std::u32string needed = size(smallest_columns, smallest_rows) + U" needed";
    const std::u32string here = size(grid.columns(), grid.rows()) + U" here";
    std::vector<std::u32string> lines { needed + U", " + here };
    // "40 × 10 needed, 30 × 6 here" takes 27 columns. A grid of 20 columns gets "40 × 10 needed,"
    // and "20 × 6 here" instead, but only when it has two rows.
    if (static_cast<int>(lines.front().size()) > grid.columns() && grid.rows() >= 2)
        lines = { needed + U",", here };
    // The + 1 puts an odd spare row above the text: one line in 6 rows stands in row 3, counted
    // from 0.
    const int top = (grid.rows() - static_cast<int>(lines.size()) + 1) / 2;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        const std::u32string& text = lines[line];
        // A line too long even so is cut at the right edge, which also keeps left from going
        // negative.
        const int length = std::min(static_cast<int>(text.size()), grid.columns());
        const int left = (grid.columns() - length) / 2;
        for (int i = 0; i < length; ++i)
            grid.at(top + static_cast<int>(line), left + i).glyph = text[static_cast<std::size_t>(i)];
    }
}

void text_cells(const Frame& frame, CellGrid& grid, bool colours)
{
    grid.clear();
    // A smaller grid shows the top left part of the text screen; in a larger one the cells beyond
    // it stay blank from the clear.
    const int rows = std::min(text_rows, grid.rows());
    const int columns = std::min(frame.text_columns, grid.columns());
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const TextCell text = frame.cell(row + 1, column + 1);
            Cell& cell = grid.at(row, column);
            cell.glyph = cp866_unicode[text.code];
            // The blink bit changes nothing here.
            if (colours && (text.attribute & 0x7F) != usual_attribute) {
                // An attribute of 0x87, the usual one with the blink bit, masks to 7 and does not
                // come here, so its cell keeps the terminal's colours.
                cell.foreground = static_cast<CellColour>(attribute_foreground(text.attribute));
                cell.background = static_cast<CellColour>(attribute_background(text.attribute));
            }
        }
    }
}

} // namespace ormit::platform::terminal
