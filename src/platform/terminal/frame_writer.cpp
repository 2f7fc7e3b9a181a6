#include "platform/terminal/frame_writer.hpp"

#include "platform/cp866.hpp"
#include "platform/terminal/escapes.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace ormit::platform::terminal {

namespace {

// The channel levels of the 6 x 6 x 6 colour cube in the xterm palette; the first step is 95, the
// later ones 40.
constexpr std::array<int, 6> cube_levels { 0, 95, 135, 175, 215, 255 };

// Takes indices from 16 on, as those below lie before the cube. Index 196 gives cube 180, digits
// 5, 0, 0 in base 6, so pure red; 232 to 255 are greys from 8 to 238.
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

// A colour whose channels differ by a quarter of its brightest one or more
// has a hue of its own.
constexpr bool has_hue(Rgb rgb)
{
    const int most = std::max({ rgb.r, rgb.g, rgb.b });
    const int least = std::min({ rgb.r, rgb.g, rgb.b });
    return most > 0 && (most - least) * 4 >= most;
}

constexpr bool grey(Rgb rgb) { return rgb.r == rgb.g && rgb.g == rgb.b; }

// Each channel's share of the colour's sum, in thousandths.
std::array<int, 3> shares_of(Rgb rgb)
{
    const int sum = std::max(1, rgb.r + rgb.g + rgb.b);
    return { rgb.r * 1000 / sum, rgb.g * 1000 / sum, rgb.b * 1000 / sum };
}

int share_distance(Rgb a, Rgb b)
{
    const std::array<int, 3> x = shares_of(a);
    const std::array<int, 3> y = shares_of(b);
    int distance = 0;
    for (std::size_t i = 0; i < 3; ++i)
        distance += (x[i] - y[i]) * (x[i] - y[i]);
    return distance;
}

// Below this sum of its channels a colour is too dark to tell its hue.
constexpr int darkest_with_hue = 30;

// The brightest colour of a palette whose colours are all shades of one
// colour (a monochrome monitor's), or nothing.
std::optional<Rgb> phosphor_of_palette(const Palette& palette)
{
    const Rgb brightest = *std::max_element(
        palette.begin(), palette.end(), [](Rgb a, Rgb b) { return luminance_of(a) < luminance_of(b); });
    // Shares of a hundredth or more apart on a channel are another hue.
    constexpr int same_hue = 3 * 10 * 10;
    for (const Rgb rgb : palette) {
        if (rgb.r + rgb.g + rgb.b >= darkest_with_hue && share_distance(rgb, brightest) > same_hue)
            return std::nullopt;
    }
    return brightest;
}

// The standard colour of each colour number. The colour monitor's names
// them directly; a monochrome one's shades take black and the standard
// colours of the phosphor's hue (dark and bright, or the greys), each shade
// the one nearest to it in brightness against the brightest.
std::array<int, 16> standard_colours_of(const Palette& palette)
{
    std::array<int, 16> standard {};
    const std::optional<Rgb> phosphor = phosphor_of_palette(palette);
    if (!phosphor || luminance_of(*phosphor) == 0) {
        for (std::size_t colour = 0; colour < standard.size(); ++colour)
            standard[colour] = standard_colour_of(static_cast<int>(colour));
        return standard;
    }
    // CGA colour numbers: black, then dark and bright of each hue.
    std::vector<int> shades { 0, 8, 7, 15 };
    int best_distance = grey(*phosphor) ? 0 : share_distance(*phosphor, adapter_palette[7]);
    for (int hue = 1; hue <= 6; ++hue) {
        const int distance = std::min(share_distance(*phosphor, adapter_palette[static_cast<std::size_t>(hue)]),
            share_distance(*phosphor, adapter_palette[static_cast<std::size_t>(hue + 8)]));
        if (distance < best_distance) {
            best_distance = distance;
            shades = { 0, hue, hue + 8 };
        }
    }
    const int top = luminance_of(*phosphor);
    const int shades_top = luminance_of(adapter_palette[static_cast<std::size_t>(shades.back())]);
    for (std::size_t colour = 0; colour < standard.size(); ++colour) {
        const int level = luminance_of(palette[colour]) * 1000 / top;
        int best = 0;
        int nearest = 1 << 30;
        for (const int shade : shades) {
            const int shade_level = luminance_of(adapter_palette[static_cast<std::size_t>(shade)]) * 1000 / shades_top;
            if (std::abs(shade_level - level) < nearest) {
                nearest = std::abs(shade_level - level);
                best = shade;
            }
        }
        standard[colour] = standard_colour_of(best);
    }
    return standard;
}

} // namespace

std::array<int, 16> nearest_256_of(const Palette& palette)
{
    std::array<int, 16> nearest {};
    for (std::size_t colour = 0; colour < palette.size(); ++colour) {
        const Rgb want = palette[colour];
        // A colour with a hue keeps it: a dim green is a dark green, not a
        // grey a little nearer to it.
        const bool keep_hue = has_hue(want);
        int best = 16;
        int best_distance = 1 << 30;
        for (int index = 16; index < 256; ++index) {
            const Rgb have = rgb_of_256(index);
            if (keep_hue && grey(have))
                continue;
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

// A colorterm that promises 24 bits wins over any terminal name. The names in the list must match
// in full, the endings only at the end, so xterm-color gets 16 colours while xterm, xterm-256color
// and an unset name get 256.
ColourDepth colour_depth_from(const char* colorterm, const char* term)
{
    const std::string_view value = colorterm != nullptr ? colorterm : "";
    if (value == "truecolor" || value == "24bit")
        return ColourDepth::TrueColour;
    const std::string_view name = term != nullptr ? term : "";
    constexpr std::array<std::string_view, 7> few_colours { "linux", "ansi", "vt100", "vt220", "cons25", "xterm-color",
        "rxvt" };
    if (name.ends_with("-16color") || name.ends_with("-8color")
        || std::find(few_colours.begin(), few_colours.end(), name) != few_colours.end())
        return ColourDepth::Colours16;
    return ColourDepth::Palette256;
}

FrameWriter::FrameWriter(ColourDepth depth, const Palette& palette)
    : m_depth(depth)
    , m_palette(palette)
    , m_nearest_256(nearest_256_of(palette))
    , m_standard(standard_colours_of(palette))
{
}

void FrameWriter::set_palette(const Palette& palette)
{
    if (palette == m_palette)
        return;
    m_palette = palette;
    m_nearest_256 = nearest_256_of(palette);
    m_standard = standard_colours_of(palette);
}

void FrameWriter::full_frame(const CellGrid& grid, CursorState cursor, std::string& out)
{
    out += escapes.begin_update;
    out += escapes.hide_cursor;
    out += escapes.reset_colours;
    out += escapes.clear_screen;
    // The members now follow what the sequences above did. Clearing does not move the cursor, so
    // its place is unknown and the first jump will be absolute.
    m_foreground = terminal_colour;
    m_background = terminal_colour;
    m_row = -1;
    m_cursor_visible = false;
    // find_changes prefers a shifted row to anything else, so rows left from an earlier update
    // must go before the comparison with a blank screen.
    m_shifted.clear();
    find_changes(nullptr, grid, {});
    write_changes(grid, out);
    place_cursor(cursor, out);
    out += escapes.end_update;
}

// previous must be what the terminal shows now and have the size of next. A row marked 0 in rows
// is not compared at all, so each row that changed must be marked; an empty rows means all of
// them.
void FrameWriter::update(const CellGrid& previous, const CellGrid& next, CursorState cursor, std::string& out,
    std::span<const std::uint8_t> rows)
{
    const std::size_t start = out.size();
    out += escapes.begin_update;
    // The shifts come first because find_changes compares against the rows as they stand after
    // them.
    shift_rows(previous, next, rows, out);
    find_changes(&previous, next, rows);
    const bool cursor_stays
        = cursor.visible == m_cursor_visible && (!cursor.visible || (cursor.row == m_row && cursor.column == m_column));
    // With nothing to do, even the opening sequence is taken back, so the caller finds the buffer
    // as it was.
    if (cursor_stays && m_changed.empty() && out.size() == start + escapes.begin_update.size()) {
        out.resize(start);
        return;
    }
    write_changes(next, out);
    place_cursor(cursor, out);
    out += escapes.end_update;
}

// Looks in each row for the span from the first to the last changed cell and tries to slide its
// old contents sideways by up to 16 cells. Where that pays, it writes the shift and keeps the
// resulting row in m_shifted; an empty entry there means the row was not shifted.
void FrameWriter::shift_rows(
    const CellGrid& previous, const CellGrid& next, std::span<const std::uint8_t> rows, std::string& out)
{
    // A move costs two jumps and two short sequences; it must spare more
    // cells than that.
    constexpr int longest_shift = 16;
    constexpr int cells_spared_at_least = 12;
    m_shifted.resize(static_cast<std::size_t>(next.rows()));
    const int columns = next.columns();
    for (int row = 0; row < next.rows(); ++row) {
        m_shifted[static_cast<std::size_t>(row)].clear();
        if (!rows.empty() && rows[static_cast<std::size_t>(row)] == 0)
            continue;
        int first = columns;
        int last = 0;
        int changed = 0;
        for (int column = 0; column < columns; ++column) {
            if (next.at(row, column) != previous.at(row, column)) {
                first = std::min(first, column);
                last = column + 1;
                ++changed;
            }
        }
        if (changed < cells_spared_at_least || last - first <= longest_shift * 2)
            continue;
        // The shift that leaves the fewest cells to write in the run; the
        // cells it brings in are unknown and always written.
        int best_shift = 0;
        int best_left = changed;
        for (int shift = -longest_shift; shift <= longest_shift; ++shift) {
            if (shift == 0)
                continue;
            // A cell is known when its source, column + shift, lies inside the run. For a run from
            // 10 up to 50 and shift 3, columns 10 to 46 come from 13 to 49, and 47 to 49 are
            // unknown; those three are what left starts with.
            const int brought_in = shift > 0 ? last - shift : first;
            int left = std::abs(shift);
            // Stops counting as soon as this shift can no longer beat the best one.
            for (int column = first; column < last && left < best_left; ++column) {
                const bool known = shift > 0 ? column < brought_in : column >= brought_in - shift;
                if (known && next.at(row, column) != previous.at(row, column + shift))
                    ++left;
            }
            if (left < best_left) {
                best_left = left;
                best_shift = shift;
            }
        }
        // Also catches the case of no better shift, where the difference is 0, so best_shift is
        // not zero from here on.
        if (changed - best_left < cells_spared_at_least)
            continue;

        // Left: delete at the run's start and insert as many blanks at its
        // end, so that the rest of the row comes back. Right: delete the
        // run's last cells first, then insert at its start; inserting first
        // would push the row's last cells off its end.
        const int count = std::abs(best_shift);
        const auto cells = [&](int column, char final_byte) {
            move_to(row, column, out);
            out += escapes.csi;
            // Without a number the sequence means one cell.
            if (count > 1)
                append_number(out, count);
            out += final_byte;
        };
        if (best_shift > 0) {
            cells(first, escapes.delete_cells_final);
            cells(last - count, escapes.insert_cells_final);
        } else {
            cells(last - count, escapes.delete_cells_final);
            cells(first, escapes.insert_cells_final);
        }
        // The row as the terminal now shows it. Deleting and inserting the same count leaves
        // everything outside the run where it was, so only the run differs from previous.
        std::vector<Cell>& shown = m_shifted[static_cast<std::size_t>(row)];
        shown.resize(static_cast<std::size_t>(columns));
        for (int column = 0; column < columns; ++column)
            shown[static_cast<std::size_t>(column)] = previous.at(row, column);
        // The blanks a terminal inserts may take any colour: marked unknown,
        // so that they are written.
        const Cell unknown { U'\0', terminal_colour, terminal_colour };
        for (int column = first; column < last; ++column) {
            const int from = column + best_shift;
            const bool known = best_shift > 0 ? column < last - count : column >= first + count;
            shown[static_cast<std::size_t>(column)] = known ? previous.at(row, from) : unknown;
        }
    }
}

// Whether the cell can go out as its glyph alone, with no colour sequence before it.
bool FrameWriter::pen_fits(const Cell& cell) const
{
    // A blank shows no foreground, so it fits any pen of its background.
    return cell.background == m_background && (cell.glyph == U' ' || cell.foreground == m_foreground);
}

// Collects the places to write in reading order. The row to compare with is the shifted one if
// there is one, else the previous grid, else a blank screen, so a full frame skips cells that
// clearing has already made right.
void FrameWriter::find_changes(const CellGrid* previous, const CellGrid& next, std::span<const std::uint8_t> rows)
{
    m_changed.clear();
    const Cell blank {};
    for (int row = 0; row < next.rows(); ++row) {
        if (!rows.empty() && rows[static_cast<std::size_t>(row)] == 0)
            continue;
        const std::vector<Cell>* shifted
            = row < static_cast<int>(m_shifted.size()) && !m_shifted[static_cast<std::size_t>(row)].empty()
            ? &m_shifted[static_cast<std::size_t>(row)]
            : nullptr;
        for (int column = 0; column < next.columns(); ++column) {
            const Cell& shown = shifted != nullptr ? (*shifted)[static_cast<std::size_t>(column)]
                : previous != nullptr              ? previous->at(row, column)
                                                   : blank;
            if (next.at(row, column) != shown)
                m_changed.push_back(CellPlace { row, column });
        }
    }
}

void FrameWriter::write_changes(const CellGrid& next, std::string& out)
{
    // The cells that the pen fits go first, in reading order; then the pen
    // takes the colours of the first cell left, and so on. A picture has
    // few colour pairs but many short runs of each, and jumping over a run
    // is cheaper than naming its colours.
    while (!m_changed.empty()) {
        // The cells that must wait are packed to the front of the same list; kept never passes the
        // place being read, so no unread entry is overwritten.
        std::size_t kept = 0;
        for (const CellPlace place : m_changed) {
            const Cell& cell = next.at(place.row, place.column);
            if (!pen_fits(cell)) {
                m_changed[kept++] = place;
                continue;
            }
            // If the gap gets rewritten, the cursor already stands at the target and move_to adds
            // nothing.
            if (m_row == place.row && place.column > m_column)
                rewrite_gap(next, place.row, place.column, out);
            move_to(place.row, place.column, out);
            append_utf8(out, cell.glyph);
            // Past the last column the cursor stays or waits to wrap,
            // depending on the terminal; the next jump is absolute.
            m_column = place.column + 1;
            if (m_column >= next.columns())
                m_row = -1;
        }
        m_changed.resize(kept);
        // After this the first waiting cell fits the pen, so each pass removes at least one and
        // the loop ends.
        if (!m_changed.empty())
            use_colours(next.at(m_changed.front().row, m_changed.front().column), out);
    }
}

// Expects the cursor in this row, left of column. Cells in the gap that fit the pen are unchanged
// or already written, so writing them again from next alters nothing; one that does not fit leaves
// the gap to move_to.
void FrameWriter::rewrite_gap(const CellGrid& next, int row, int column, std::string& out)
{
    // Unchanged cells that the pen can write as they are may be shorter
    // than the jump over them.
    const int gap = column - m_column;
    // The bytes of a jump to the right: two to open, one to close, and the digits, none for a
    // count of 1. A gap of 3 costs 4 bytes as a jump and 3 as plain letters, so it is rewritten; a
    // gap of 5 letters is jumped.
    const std::size_t jump = escapes.csi.size() + 1 + (gap > 1 ? (gap > 9 ? 2U : 1U) : 0U);
    std::size_t cost = 0;
    for (int at = m_column; at < column && cost < jump; ++at) {
        const Cell& cell = next.at(row, at);
        if (!pen_fits(cell))
            return;
        // The length of the glyph in UTF-8: a half block takes 3 bytes, so a single one is no
        // shorter than the jump over it.
        cost += cell.glyph < 0x80 ? 1U : cell.glyph < 0x800 ? 2U : 3U;
    }
    if (cost >= jump)
        return;
    for (int at = m_column; at < column; ++at)
        append_utf8(out, next.at(row, at).glyph);
    m_column = column;
}

// Leaves the cursor at the given place, counted from 0, and records it. An unknown place, m_row at
// -1, leaves only the absolute jump, which counts from 1. One row straight down is a single line
// feed, where the jump to row 5, column 10 would take 7 bytes.
void FrameWriter::move_to(int row, int column, std::string& out)
{
    if (m_row == row && m_column == column)
        return;
    // The absolute jump, or from where the cursor is: down by line feeds,
    // up, then along the row by back spaces, a carriage return or a count;
    // whichever is shortest.
    std::string jump(escapes.csi);
    append_number(jump, row + 1);
    jump += escapes.separator;
    append_number(jump, column + 1);
    jump += escapes.move_to_final;
    if (m_row >= 0) {
        const auto counted = [](int count, char final_byte) {
            std::string sequence(escapes.csi);
            if (count > 1)
                append_number(sequence, count);
            return sequence += final_byte;
        };
        std::string step;
        // Up to four line feeds are no longer than the counted sequence, which takes 4 bytes for a
        // count of 2 to 9.
        if (row > m_row)
            step = row - m_row <= 4 ? std::string(static_cast<std::size_t>(row - m_row), escapes.line_feed)
                                    : counted(row - m_row, escapes.move_down_final);
        else if (row < m_row)
            step = counted(m_row - row, escapes.move_up_final);
        if (column > m_column) {
            step += counted(column - m_column, escapes.move_right_final);
        } else if (column < m_column) {
            std::string back = m_column - column <= 4
                ? std::string(static_cast<std::size_t>(m_column - column), escapes.back_space)
                : counted(m_column - column, escapes.move_left_final);
            std::string from_start(1, escapes.carriage_return);
            if (column > 0)
                from_start += counted(column, escapes.move_right_final);
            // From column 70 to 1 the carriage return and one step right take 4 bytes, the count
            // of 69 to the left takes 5, so the return wins; on a tie the step back is kept.
            step += back.size() <= from_start.size() ? back : from_start;
        }
        if (step.size() < jump.size())
            jump = step;
    }
    out += jump;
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
    const auto append_colour
        = [&](CellColour colour, std::string_view rgb, std::string_view indexed, std::string_view terminal) {
              if (colour == terminal_colour) {
                  out += terminal;
              } else if (m_depth == ColourDepth::Colours16) {
                  // 30..37 and 90..97 for the foreground, 40..47 and 100..107
                  // for the background.
                  const int standard = m_standard[static_cast<std::size_t>(colour & 15)];
                  const int base = rgb == escapes.foreground_rgb ? 30 : 40;
                  append_number(out, base + (standard & 7) + (standard >= 8 ? 60 : 0));
              } else if (m_depth == ColourDepth::TrueColour) {
                  const Rgb value = m_palette[static_cast<std::size_t>(colour & 15)];
                  out += rgb;
                  append_number(out, value.r);
                  out += escapes.separator;
                  append_number(out, value.g);
                  out += escapes.separator;
                  append_number(out, value.b);
              } else {
                  out += indexed;
                  append_number(out, m_nearest_256[static_cast<std::size_t>(colour & 15)]);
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

// Runs after the cells, since writing them leaves the cursor behind the last one. A visible cursor
// is moved before it is shown, so it does not appear in the wrong place first; a hidden one is not
// moved. Showing and hiding are written only when the state changes.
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
