// Screen -> ColourPicture (CGA colour numbers) -> cells. Scaling works on
// boxes of source pixels: each half cell covers the pixels whose position,
// scaled, falls into it, at least one, and takes their commonest colour.

#include "platform/terminal/cells.hpp"

#include "platform/cp866.hpp"
#include "platform/terminal/escapes.hpp"
#include "screen/colours.hpp"

#include <algorithm>
#include <array>

namespace ormit::platform::terminal {

namespace {

constexpr int full_columns = screen_width;
constexpr int full_rows = screen_height / 2;
// 200 pixel rows stretched to 240 half cells give 320:240, the 4:3 screen.
constexpr int stretched_height = screen_width * 3 / 4;
constexpr std::uint8_t usual_attribute = 7;

// First source position of each of count boxes over size positions, and the
// end of the last.
std::vector<int> box_starts(int size, int count)
{
    std::vector<int> starts(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i <= count; ++i)
        starts[static_cast<std::size_t>(i)] = static_cast<int>(static_cast<long>(i) * size / count);
    return starts;
}

} // namespace

CellGrid::CellGrid(int columns, int rows)
    : m_columns(std::max(columns, 0))
    , m_rows(std::max(rows, 0))
    , m_cells(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows))
{
}

void CellGrid::clear() { std::fill(m_cells.begin(), m_cells.end(), Cell {}); }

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
        width = std::max(1, std::min(columns, rows * 2 * 4 / 3));
        height = std::clamp((width * 3 + 2) / 4, 1, std::max(1, rows * 2));
    }
    const int cell_rows = (height + 1) / 2;
    return PictureLayout { std::max(0, (columns - width) / 2), std::max(0, (rows - cell_rows) / 2), width, height };
}

void colour_picture_of(const Screen& screen, ColourPicture& picture)
{
    picture.width = screen_width;
    picture.height = screen_height;
    picture.colours.resize(static_cast<std::size_t>(screen_width * screen_height));
    std::array<std::uint8_t, 4> shown {};
    for (ColourIndex index = 0; index < 4; ++index)
        shown[index] = static_cast<std::uint8_t>(screen.shown_colour(index));
    std::uint8_t* out = picture.colours.data();
    for (const std::uint8_t byte : screen.bytes()) {
        out[0] = shown[(byte >> 6) & 3];
        out[1] = shown[(byte >> 4) & 3];
        out[2] = shown[(byte >> 2) & 3];
        out[3] = shown[byte & 3];
        out += 4;
    }
}

void picture_cells(const ColourPicture& picture, const PictureLayout& layout, CellColour background, CellGrid& grid)
{
    const std::vector<int> xs = box_starts(picture.width, layout.width);
    const std::vector<int> ys = box_starts(picture.height, layout.height);
    const Cell border { U' ', background, background };

    const auto half_colour = [&](int column, int half) -> CellColour {
        const int x = column - layout.left;
        const int y = half - layout.top * 2;
        if (x < 0 || x >= layout.width || y < 0 || y >= layout.height)
            return background;
        const int x0 = xs[static_cast<std::size_t>(x)];
        const int x1 = std::max(x0 + 1, xs[static_cast<std::size_t>(x) + 1]);
        const int y0 = ys[static_cast<std::size_t>(y)];
        const int y1 = std::max(y0 + 1, ys[static_cast<std::size_t>(y) + 1]);
        if (x1 - x0 == 1 && y1 - y0 == 1)
            return picture.at(x0, y0);
        std::array<int, 16> counts {};
        for (int sy = y0; sy < y1; ++sy) {
            for (int sx = x0; sx < x1; ++sx)
                ++counts[picture.at(sx, sy) & 15];
        }
        int best = 0;
        int best_score = -1;
        for (int colour = 0; colour < 16; ++colour) {
            const int score = counts[static_cast<std::size_t>(colour)] * 2 + (colour != background ? 1 : 0);
            if (counts[static_cast<std::size_t>(colour)] > 0 && score > best_score) {
                best = colour;
                best_score = score;
            }
        }
        return static_cast<CellColour>(best);
    };

    for (int row = 0; row < grid.rows(); ++row) {
        const bool picture_row = row >= layout.top && (row - layout.top) * 2 < layout.height;
        for (int column = 0; column < grid.columns(); ++column) {
            if (!picture_row || column < layout.left || column >= layout.left + layout.width) {
                grid.at(row, column) = border;
                continue;
            }
            const CellColour upper = half_colour(column, row * 2);
            const CellColour lower = half_colour(column, row * 2 + 1);
            // A cell of one colour is a blank: it looks the same and needs no
            // foreground colour.
            grid.at(row, column) = upper == lower ? Cell { U' ', upper, upper } : Cell { upper_half_block, upper, lower };
        }
    }
}

void text_cells(const Screen& screen, CellGrid& grid)
{
    grid.clear();
    const int rows = std::min(text_rows, grid.rows());
    const int columns = std::min(screen.text_columns(), grid.columns());
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const TextCell text = screen.cell(row + 1, column + 1);
            Cell& cell = grid.at(row, column);
            cell.glyph = cp866_unicode[text.code];
            // The blink bit changes nothing here.
            if ((text.attribute & 0x7F) != usual_attribute) {
                cell.foreground = static_cast<CellColour>(attribute_foreground(text.attribute));
                cell.background = static_cast<CellColour>(attribute_background(text.attribute));
            }
        }
    }
}

} // namespace ormit::platform::terminal
