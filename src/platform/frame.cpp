/*
 * Turns the Screen into a Frame and reads text back out of one. An update first takes the mode,
 * width and colours and decides whether everything changed, then compares packed pixel rows or
 * text cells with the copies kept from the update before, redrawing only what differs, and last
 * works out the cursor. The kept copies and the frame are shared by these steps, so their order
 * matters. The other half packs a cell of the graphics screen into one 64-bit word and looks for a
 * font glyph with the same word, either code by code or in a sorted index.
 */
#include "platform/frame.hpp"

#include "platform/cp866.hpp"
#include "screen/colours.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace ormit::platform {

namespace {

constexpr int dots_per_cell = 8;

CursorMark cursor_mark_of(const Screen& screen)
{
    // The range is checked before the cell is read for its colour. A hidden cursor gives the
    // default mark wherever it stands, so moving it while hidden does not count as a cursor
    // change.
    const TextCursor cursor = screen.text_cursor();
    if (screen.is_graphics() || !screen.display_cursor_visible() || cursor.row < 1 || cursor.row > text_rows
        || cursor.column < 1 || cursor.column > screen.text_columns())
        return CursorMark {};
    const auto colour
        = static_cast<std::uint8_t>(attribute_foreground(screen.cell(cursor.row, cursor.column).attribute));
    return CursorMark { true, cursor.row, cursor.column, colour };
}

} // namespace

void draw_cursor(Picture& picture, const CursorMark& mark)
{
    if (!mark.shown)
        return;
    for (int line = 6; line < dots_per_cell; ++line) {
        const int y = (mark.row - 1) * dots_per_cell + line;
        std::uint8_t* row = &picture.indices[static_cast<std::size_t>(y * picture.width)];
        std::fill_n(row + (mark.column - 1) * dots_per_cell, dots_per_cell, mark.colour);
    }
}

// The font is kept by reference and must outlive the builder. The palette needs no change flag
// here, as the first update redraws everything anyway.
FrameBuilder::FrameBuilder(const Font& font, const Palette& palette)
    : m_font(font)
{
    m_frame.palette = palette;
}

void FrameBuilder::set_palette(const Palette& palette)
{
    // The flag stays set until the next update takes it, even if the old palette is put back in
    // between. The palette of the dots is refilled only then.
    m_palette_changed = m_palette_changed || palette != m_frame.palette;
    m_frame.palette = palette;
}

void FrameBuilder::draw_text_row(int row)
{
    Picture& dots = m_frame.dots;
    for (int column = 1; column <= m_frame.text_columns; ++column) {
        const TextCell cell = m_frame.cell(row, column);
        const auto fg = static_cast<std::uint8_t>(attribute_foreground(cell.attribute));
        const auto bg = static_cast<std::uint8_t>(attribute_background(cell.attribute));
        for (int line = 0; line < dots_per_cell; ++line) {
            const std::uint8_t bits = m_font[static_cast<std::size_t>(cell.code) * 8 + static_cast<std::size_t>(line)];
            std::uint8_t* out = &dots.indices[static_cast<std::size_t>(
                ((row - 1) * dots_per_cell + line) * dots.width + (column - 1) * dots_per_cell)];
            for (int i = 0; i < dots_per_cell; ++i)
                out[i] = (bits & (0x80 >> i)) != 0 ? fg : bg;
        }
    }
}

bool FrameBuilder::begin(const Screen& screen)
{
    Frame& f = m_frame;
    const bool graphics = screen.is_graphics();
    const int columns = screen.text_columns();
    const int width = graphics ? screen_width : columns * dots_per_cell;
    std::vector<std::uint8_t> colour_numbers;
    if (graphics) {
        for (ColourIndex index = 0; index < 4; ++index)
            colour_numbers.push_back(static_cast<std::uint8_t>(screen.shown_colour(index)));
    } else {
        for (std::uint8_t colour = 0; colour < 16; ++colour)
            colour_numbers.push_back(colour);
    }
    // Compared before the fields below are overwritten. The mode is compared as well as the width
    // because 40 columns of text are 320 dots wide, just like the graphics screen.
    const bool everything = f.number == 0 || m_palette_changed || graphics != f.graphics || width != f.dots.width
        || colour_numbers != f.colour_numbers;
    ++f.number;
    f.everything_changed = everything;
    f.graphics = graphics;
    f.text_columns = columns;
    f.text_colour = screen.text_colour();
    f.text_cursor = screen.text_cursor();
    f.cursor_visible = screen.display_cursor_visible();
    f.cell_marked = graphics && screen.cell_marked();
    m_palette_changed = false;
    if (everything) {
        f.colour_numbers = colour_numbers;
        f.dots.width = width;
        f.dots.height = screen_height;
        // Clearing the dots loses no picture, since the caller redraws every row when this returns
        // true.
        f.dots.indices.assign(static_cast<std::size_t>(width) * screen_height, 0);
        f.dots.palette.clear();
        for (const std::uint8_t colour : colour_numbers)
            f.dots.palette.push_back(f.palette[colour]);
    }
    return everything;
}

bool FrameBuilder::update_pixels(const Screen& screen, bool everything)
{
    bool any = false;
    for (int y = 0; y < screen_height; ++y) {
        const std::uint8_t* now = screen.row_bytes(y);
        std::uint8_t* before = &m_packed[static_cast<std::size_t>(y * bytes_per_row)];
        // The packed copy is not kept up while a text mode shows, so it may be stale on return to
        // graphics; everything is true then, and each row is copied and decoded without relying on
        // the comparison.
        const bool changed = everything || std::memcmp(now, before, bytes_per_row) != 0;
        m_frame.changed_rows[static_cast<std::size_t>(y)] = changed ? 1 : 0;
        if (!changed)
            continue;
        any = true;
        std::memcpy(before, now, bytes_per_row);
        decode_row(now, &m_frame.dots.indices[static_cast<std::size_t>(y * screen_width)]);
    }
    return any;
}

bool FrameBuilder::update_cells(const Screen& screen, bool everything)
{
    bool any = false;
    // The columns past the mode's are kept too when everything changed, so a
    // later change of width finds them as the screen holds them.
    const int columns = everything ? max_text_columns : m_frame.text_columns;
    for (int row = 1; row <= text_rows; ++row) {
        bool changed = everything;
        for (int column = 1; column <= columns; ++column) {
            // The stride is max_text_columns in every mode, so a cell keeps its place when the
            // width changes.
            TextCell& kept = m_frame.cells[static_cast<std::size_t>((row - 1) * max_text_columns + (column - 1))];
            if (kept != screen.cell(row, column)) {
                kept = screen.cell(row, column);
                changed = true;
            }
        }
        std::fill_n(&m_frame.changed_rows[static_cast<std::size_t>((row - 1) * dots_per_cell)], dots_per_cell,
            changed ? std::uint8_t { 1 } : std::uint8_t { 0 });
        if (changed) {
            any = true;
            draw_text_row(row);
        }
    }
    return any;
}

const Frame& FrameBuilder::update(const Screen& screen)
{
    // Has to come before begin counts the number up and the flag is set anew. If frame 5 changed
    // the picture and 6 and 7 did not, frame 8 still carries 5 here, so a display showing 5, 6 or
    // 7 can go by the changed rows of 8.
    if (m_frame.number > 0 && m_frame.picture_changed)
        m_frame.same_picture_since = m_frame.number;
    const bool everything = begin(screen);
    const bool any = m_frame.graphics ? update_pixels(screen, everything) : update_cells(screen, everything);
    m_frame.picture_changed = everything || any;
    const CursorMark mark = cursor_mark_of(screen);
    m_frame.cursor_changed = everything || mark != m_frame.cursor;
    m_frame.cursor = mark;
    return m_frame;
}

Frame frame_of(const Screen& screen, const Font& font, const Palette& palette)
{
    FrameBuilder builder(font, palette);
    return builder.update(screen);
}

Frame in_palette(const Frame& frame, const Palette& palette)
{
    // The dots hold indices, so only the two palettes are replaced and no pixel is redrawn.
    Frame out = frame;
    out.palette = palette;
    out.dots.palette.clear();
    for (const std::uint8_t colour : out.colour_numbers)
        out.dots.palette.push_back(palette[colour]);
    return out;
}

namespace {

// The eight lines of a font glyph as one word.
std::uint64_t glyph_lines(const Font& font, int code)
{
    std::uint64_t lines = 0;
    // The word's value depends on the machine's byte order, but ink_lines builds its word the same
    // way, so equal glyphs give equal words on any machine.
    std::memcpy(&lines, &font[static_cast<std::size_t>(code) * 8], sizeof lines);
    return lines;
}

// The high bit of each byte of word that is 0, and no other bit.
constexpr std::uint64_t zero_bytes(std::uint64_t word)
{
    constexpr std::uint64_t low = 0x7F7F7F7F7F7F7F7FULL;
    // Adding 0x7F to a byte's low seven bits sets its high bit unless they are all 0, and cannot
    // carry into the next byte. So 0x00 ends as 0x80, while 0x03 becomes 0x82, then 0xFF with the
    // ORs, and ends as 0x00; 0x80 is caught by the OR with word itself.
    return ~(((word & low) + low) | word | low);
}

// The dots of this cell of the graphics screen in the text colour, as the
// eight lines of a glyph in one word; none when a dot has another colour
// than that and colour 0. A line of eight dots is looked at in one word.
std::optional<std::uint64_t> ink_lines(const Frame& frame, int row, int column)
{
    static_assert(dots_per_cell == sizeof(std::uint64_t), "a line of a cell fills a word");
    std::array<std::uint8_t, 8> bits {};
    const ColourIndex ink = frame.text_colour;
    const auto width = static_cast<std::size_t>(frame.dots.width);
    constexpr std::uint64_t every_byte = 0x0101010101010101ULL;
    const std::uint64_t inks = every_byte * ink;
    for (int line = 0; line < dots_per_cell; ++line) {
        const std::uint8_t* const dots = frame.dots.indices.data()
            + static_cast<std::size_t>((row - 1) * dots_per_cell + line) * width
            + static_cast<std::size_t>((column - 1) * dots_per_cell);
        std::uint8_t& lit = bits[static_cast<std::size_t>(line)];
        if constexpr (std::endian::native == std::endian::little) {
            std::uint64_t word = 0;
            std::memcpy(&word, dots, sizeof word);
            const std::uint64_t paper = zero_bytes(word);
            // A byte equal to the ink becomes 0 under the XOR. With ink 0 no dot can be told from
            // the paper, so none counts as inked.
            const std::uint64_t inked = ink != 0 ? zero_bytes(word ^ inks) : 0;
            // Each of the eight bytes must be paper or ink; one missing high bit means another
            // colour.
            if ((paper | inked) != every_byte * 0x80)
                return std::nullopt;
            // The first dot's byte is the lowest and the line's highest bit.
            lit = static_cast<std::uint8_t>(((inked >> 7) * 0x8040201008040201ULL) >> 56);
            continue;
        }
        // The same result dot by dot, for machines whose first byte is not the lowest.
        for (int i = 0; i < dots_per_cell; ++i) {
            const std::uint8_t pixel = dots[i];
            if (pixel == ink && ink != 0)
                lit = static_cast<std::uint8_t>(lit | (0x80 >> i));
            else if (pixel != 0)
                return std::nullopt;
        }
    }
    std::uint64_t lines = 0;
    std::memcpy(&lines, bits.data(), sizeof lines);
    return lines;
}

} // namespace

int glyph_in_cell(const Frame& frame, const Font& font, int row, int column)
{
    const std::optional<std::uint64_t> lines = ink_lines(frame, row, column);
    if (!lines)
        return -1;
    // The blank is tried first, so an empty cell reads as a space even when a lower code has the
    // same empty glyph.
    if (glyph_lines(font, ' ') == *lines)
        return ' ';
    for (int code = 0; code < 256; ++code) {
        if (glyph_lines(font, code) == *lines)
            return code;
    }
    return -1;
}

std::string text_row_of(const Frame& frame, const Font& font, int row)
{
    std::string line;
    for (int column = 1; column <= frame.text_columns; ++column) {
        if (frame.graphics) {
            const int code = glyph_in_cell(frame, font, row, column);
            append_utf8(line, code < 0 ? U'\u2592' : cp866_unicode[static_cast<std::size_t>(code)]);
        } else {
            append_utf8(line, cp866_unicode[frame.cell(row, column).code]);
        }
    }
    // No byte of a longer UTF-8 sequence equals a space, so cutting byte by byte cannot split a
    // character.
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

GlyphIndex::GlyphIndex(const Font& font)
    : m_font(font)
    , m_blank(glyph_lines(font, ' '))
{
    for (int code = 0; code < 256; ++code)
        m_sorted[static_cast<std::size_t>(code)] = Entry { glyph_lines(font, code), code };
    // Codes with the same lines are ordered by code, which code_of relies on to find the lowest of
    // them.
    std::sort(m_sorted.begin(), m_sorted.end(),
        [](const Entry& a, const Entry& b) { return a.lines != b.lines ? a.lines < b.lines : a.code < b.code; });
}

int GlyphIndex::code_of(const Frame& frame, int row, int column) const
{
    const std::optional<std::uint64_t> lines = ink_lines(frame, row, column);
    if (!lines)
        return -1;
    if (*lines == m_blank)
        return ' ';
    // The lowest code of those with these lines, as the search code by code finds.
    const auto found = std::lower_bound(m_sorted.begin(), m_sorted.end(), *lines,
        [](const Entry& entry, std::uint64_t want) { return entry.lines < want; });
    // The search gives the first entry not below the wanted lines, which may be the end or a
    // different glyph, so both are ruled out before its code is used.
    return found != m_sorted.end() && found->lines == *lines ? found->code : -1;
}

std::string text_of(const Frame& frame, const Font& font)
{
    std::string out;
    // An empty row still gives its line end, so the text has text_rows lines whatever shows.
    for (int row = 1; row <= text_rows; ++row) {
        out += text_row_of(frame, font, row);
        out += '\n';
    }
    return out;
}

} // namespace ormit::platform
