#include "platform/terminal/frame_writer.hpp"

#include "platform/cp866.hpp"
#include "platform/terminal/escapes.hpp"
#include "screen/colours.hpp"

#include <array>
#include <charconv>
#include <string_view>

namespace ormit::platform::terminal {

namespace {

constexpr std::array<int, 6> cube_levels { 0, 95, 135, 175, 215, 255 };

constexpr Rgb rgb_of_256(int index)
{
    if (index >= 232) {
        const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return Rgb { grey, grey, grey };
    }
    const int cube = index - 16;
    return Rgb { static_cast<std::uint8_t>(cube_levels[static_cast<std::size_t>(cube / 36)]),
        static_cast<std::uint8_t>(cube_levels[static_cast<std::size_t>(cube / 6 % 6)]),
        static_cast<std::uint8_t>(cube_levels[static_cast<std::size_t>(cube % 6)]) };
}

// Colours 0..15 of the 256 differ from terminal to terminal; the others do not.
constexpr std::array<int, 16> make_nearest_256()
{
    std::array<int, 16> nearest {};
    for (std::size_t colour = 0; colour < cga_rgb.size(); ++colour) {
        const Rgb want = cga_rgb[colour];
        int best = 16;
        int best_distance = 1 << 30;
        for (int index = 16; index < 256; ++index) {
            const Rgb have = rgb_of_256(index);
            const int dr = want.r - have.r;
            const int dg = want.g - have.g;
            const int db = want.b - have.b;
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < best_distance) {
                best = index;
                best_distance = distance;
            }
        }
        nearest[colour] = best;
    }
    return nearest;
}
constexpr std::array<int, 16> nearest_256 = make_nearest_256();

void append_number(std::string& out, int value)
{
    std::array<char, 12> digits {};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

} // namespace

ColourDepth colour_depth_from(const char* colorterm)
{
    if (colorterm == nullptr)
        return ColourDepth::Palette256;
    const std::string_view value = colorterm;
    return value == "truecolor" || value == "24bit" ? ColourDepth::TrueColour : ColourDepth::Palette256;
}

int palette_256_of(CellColour colour) { return nearest_256[static_cast<std::size_t>(colour & 15)]; }

void FrameWriter::full_frame(const CellGrid& grid, CursorState cursor, std::string& out)
{
    out += escapes.begin_update;
    out += escapes.hide_cursor;
    out += escapes.reset_colours;
    out += escapes.clear_screen;
    m_foreground = terminal_colour;
    m_background = terminal_colour;
    m_row = -1;
    m_cursor_visible = false;
    // The cleared terminal is a grid of blanks; draw what differs from it.
    write_changes(CellGrid(grid.columns(), grid.rows()), grid, out);
    place_cursor(cursor, out);
    out += escapes.end_update;
}

void FrameWriter::update(const CellGrid& previous, const CellGrid& next, CursorState cursor, std::string& out)
{
    const bool cursor_stays = cursor.visible == m_cursor_visible
        && (!cursor.visible || (cursor.row == m_row && cursor.column == m_column));
    if (cursor_stays && previous == next)
        return;
    out += escapes.begin_update;
    write_changes(previous, next, out);
    place_cursor(cursor, out);
    out += escapes.end_update;
}

void FrameWriter::write_changes(const CellGrid& previous, const CellGrid& next, std::string& out)
{
    for (int row = 0; row < next.rows(); ++row) {
        for (int column = 0; column < next.columns(); ++column) {
            const Cell& cell = next.at(row, column);
            if (cell == previous.at(row, column))
                continue;
            move_to(row, column, out);
            use_colours(cell, out);
            append_utf8(out, cell.glyph);
            // Past the last column the cursor stays or waits to wrap,
            // depending on the terminal; the next jump is absolute.
            m_column = column + 1;
            if (m_column >= next.columns())
                m_row = -1;
        }
    }
}

void FrameWriter::move_to(int row, int column, std::string& out)
{
    if (m_row == row && m_column == column)
        return;
    out += escapes.csi;
    if (m_row == row && column > m_column) {
        if (column - m_column > 1)
            append_number(out, column - m_column);
        out += escapes.move_right_final;
    } else {
        append_number(out, row + 1);
        out += escapes.separator;
        append_number(out, column + 1);
        out += escapes.move_to_final;
    }
    m_row = row;
    m_column = column;
}

void FrameWriter::use_colours(const Cell& cell, std::string& out)
{
    // A blank shows no foreground, so it keeps whatever the pen holds.
    const bool foreground = cell.glyph != U' ' && cell.foreground != m_foreground;
    const bool background = cell.background != m_background;
    if (!foreground && !background)
        return;
    const auto append_colour = [&](CellColour colour, std::string_view rgb, std::string_view indexed,
                                   std::string_view terminal) {
        if (colour == terminal_colour) {
            out += terminal;
        } else if (m_depth == ColourDepth::TrueColour) {
            const Rgb value = cga_rgb[static_cast<std::size_t>(colour & 15)];
            out += rgb;
            append_number(out, value.r);
            out += escapes.separator;
            append_number(out, value.g);
            out += escapes.separator;
            append_number(out, value.b);
        } else {
            out += indexed;
            append_number(out, palette_256_of(colour));
        }
    };
    out += escapes.csi;
    if (foreground) {
        append_colour(cell.foreground, escapes.foreground_rgb, escapes.foreground_256, escapes.foreground_default);
        m_foreground = cell.foreground;
    }
    if (background) {
        if (foreground)
            out += escapes.separator;
        append_colour(cell.background, escapes.background_rgb, escapes.background_256, escapes.background_default);
        m_background = cell.background;
    }
    out += escapes.colours_final;
}

void FrameWriter::place_cursor(CursorState cursor, std::string& out)
{
    if (cursor.visible) {
        move_to(cursor.row, cursor.column, out);
        if (!m_cursor_visible)
            out += escapes.show_cursor;
    } else if (m_cursor_visible) {
        out += escapes.hide_cursor;
    }
    m_cursor_visible = cursor.visible;
}

} // namespace ormit::platform::terminal
