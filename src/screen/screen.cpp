// Mode switches, colours and clearing change the Screen as a whole; pixels,
// glyphs and the coordinate rule are the shared ground of every drawing
// operation. The machine is told when the display must follow at once.

#include "screen/screen.hpp"

#include "screen/numbers.hpp"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

namespace ormit {

namespace {

// Expands a glyph line (bit 7 = leftmost pixel) into two screen bytes of
// colour 3; AND with the colour's byte pattern gives any colour.
constexpr std::array<std::uint16_t, 256> make_glyph_expansion()
{
    std::array<std::uint16_t, 256> table {};
    for (unsigned bits = 0; bits < 256; ++bits) {
        std::uint16_t wide = 0;
        for (int i = 0; i < 8; ++i) {
            if ((bits & (0x80U >> i)) != 0)
                wide = static_cast<std::uint16_t>(wide | (3U << (14 - 2 * i)));
        }
        table[bits] = wide;
    }
    return table;
}
constexpr auto glyph_expansion = make_glyph_expansion();

constexpr std::array<std::uint8_t, 4> colour_byte { 0x00, 0x55, 0xAA, 0xFF };

} // namespace

// The font is kept as a reference, so the machine must keep it for as long as the Screen lives.
// The adapter mode is initialised from the start-up mode, which the class therefore has to declare
// first.
Screen::Screen(Machine& machine)
    : m_machine(machine)
    , m_font(machine.font())
    , m_startup_mode(machine.startup_display().mode)
    , m_adapter_mode(m_startup_mode)
    , m_snow_check(snow_check_from(std::getenv("CGASNOWCHK")))
{
    assert(is_text_mode(m_startup_mode));
    m_text_columns = text_columns_of(m_startup_mode);
    // The grid has 25 rows whatever the display reports.
    const TextCursor at = machine.startup_display().cursor;
    m_text_cursor = TextCursor { std::clamp(at.row, 1, text_rows), std::clamp(at.column, 1, m_text_columns) };
}

// Loads what a new adapter mode starts with and empties the store that mode shows, cells or
// pixels. Callers set m_text_columns themselves; the key line flag and the drawing colours are
// left alone.
void Screen::enter_mode(AdapterMode mode)
{
    m_adapter_mode = mode;
    m_text_attribute = 7;
    m_text_cursor = TextCursor {};
    m_display_cursor_visible = false;
    m_cell_marked = false;
    if (is_text_mode(mode)) {
        m_display_mode = DisplayMode::Text;
        m_cells.fill(TextCell { ' ', 7 });
    } else {
        m_display_mode = DisplayMode::Graphics;
        m_pixels.fill(0);
        m_background = 0;
        m_palette = 1;
        m_bright = true;
    }
}

void Screen::set_screen_mode(int mode, int colour_switch, OptionalInt active_page, OptionalInt visible_page)
{
    if (mode < 0 || (mode >= 3 && mode <= 6) || mode > 12)
        raise(ErrorNumber::IllegalFunctionCall);

    AdapterMode target {};
    switch (mode) {
    // Text keeps the present width. Graphics modes set that width to 40, so mode 0 after one of
    // them gives 40-column text.
    case 0:
        if (m_text_columns == 80)
            target = colour_switch != 0 ? AdapterMode::Text80 : AdapterMode::Text80Mono;
        else
            target = colour_switch != 0 ? AdapterMode::Text40 : AdapterMode::Text40Mono;
        break;
    // The switch works the other way round from text: here a value other than 0 turns the colour
    // burst off.
    case 1: target = colour_switch == 0 ? AdapterMode::Graphics320 : AdapterMode::Graphics320Mono; break;
    case 2: target = AdapterMode::Graphics640; break;
    default: target = static_cast<AdapterMode>(static_cast<int>(AdapterMode::Later7) + (mode - 7)); break;
    }

    // A mode that stays keeps its picture and text cursor. The machine is asked before enter_mode,
    // so a refusal leaves the Screen as it was.
    if (target != m_adapter_mode) {
        if (!m_machine.can_show(target))
            raise(ErrorNumber::IllegalFunctionCall);
        enter_mode(target);
    }

    // The mode's settings are loaded afresh, also when the mode stays.
    m_text_columns = is_text_mode(target) ? text_columns_of(target) : 40;
    m_graphics_cursor = ScreenPoint { 160, 100 };
    m_text_colour = 3;
    m_fill_colour = 3;
    m_draw_state.draw_colour = 3;
    show();

    // Only one page is kept: any other is refused once the mode is set up.
    const auto page_refused = [](OptionalInt page) { return page.has_value() && *page != 0; };
    if (page_refused(active_page) || page_refused(visible_page))
        raise(ErrorNumber::IllegalFunctionCall);
}

void Screen::set_colours(OptionalInt background, OptionalInt palette, OptionalInt text_colour)
{
    if (!is_graphics()) {
        // In a text mode the three values are foreground, background and border.
        int attribute = m_text_attribute;
        // Bit 4 of the value moves to bit 7 of the attribute: 30 (0x1E) over attribute 0x07 gives
        // 0x8E. A value without bit 4 clears bit 7.
        if (background)
            attribute = (attribute & 0x70) | (*background & 0x0F) | ((*background & 0x10) << 3);
        if (palette)
            attribute = (attribute & 0x8F) | ((*palette & 0x07) << 4);
        m_text_attribute = static_cast<std::uint8_t>(attribute);
        return;
    }
    if (background) {
        // A background of any value also ends the bright set, which only enter_mode brings back.
        m_background = *background & 15;
        m_bright = false;
    }
    if (palette) {
        m_palette = *palette & 1;
        m_fill_colour = 3;
    }
    if (text_colour)
        m_text_colour = colour_from(*text_colour);
}

int Screen::shown_colour(ColourIndex index) const
{
    if ((index & 3) == 0)
        return m_background;
    static constexpr std::array<std::array<int, 3>, 3> sets { {
        { 2, 4, 6 }, // palette 0
        { 3, 5, 7 }, // palette 1
        { 3, 4, 7 }, // colour burst off
    } };
    // With the burst off the palette does not count. Otherwise palette 1, bright, pixel value 2
    // gives 5 + 8 = 13.
    const std::size_t set = m_adapter_mode == AdapterMode::Graphics320Mono ? 2 : static_cast<std::size_t>(m_palette);
    return sets[set][static_cast<std::size_t>((index & 3) - 1)] + (m_bright ? 8 : 0);
}

void Screen::clear_text_rows(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        if (is_graphics()) {
            fill_rect(0, (row - 1) * 8, screen_width - 1, (row - 1) * 8 + 7, 0);
        } else {
            for (int column = 1; column <= max_text_columns; ++column)
                set_cell(row, column, TextCell { ' ', m_text_attribute });
        }
    }
}

void Screen::key_line_off()
{
    if (m_key_line_shown) {
        m_key_line_shown = false;
        clear_text_rows(text_rows, text_rows);
    }
}

void Screen::clear_screen()
{
    if (is_graphics()) {
        fill_rect(0, 0, screen_width - 1, screen_height - 1, 0);
        m_graphics_cursor = ScreenPoint { 160, 100 };
    } else {
        clear_text_rows(1, m_key_line_shown ? text_rows - 1 : text_rows);
    }
    m_text_cursor = TextCursor {};
}

void Screen::end_program(std::string_view report)
{
    m_machine.program_ending(*this, take_work());
    if (m_key_line_shown) {
        m_key_line_shown = false;
        clear_text_rows(text_rows, text_rows);
    }
    m_display_cursor_visible = true;
    if (m_adapter_mode != m_startup_mode) {
        // enter_mode puts the text cursor home and hides the display cursor, so the place is saved
        // here and both are set again below. Column 60 on a 40-column start-up display becomes
        // column 40.
        const TextCursor cursor = m_text_cursor;
        enter_mode(m_startup_mode);
        m_text_columns = text_columns_of(m_startup_mode);
        m_text_cursor = cursor.column <= m_text_columns ? cursor : TextCursor { cursor.row, m_text_columns };
        m_display_cursor_visible = true;
    }
    m_machine.display_given_back(*this, report);
    // Leaves by an exception, so code up the stack must let it pass. It carries 1 with a report
    // and 0 without.
    throw ProgramEnd { report.empty() ? 0 : 1 };
}

namespace {

// The coordinate rule's rounding: the nearest whole number, halves to the
// even one (the rounding mode of the program, never changed), error 6
// outside -32768..32767, NaN included. Every single-precision number rounds
// to a whole number that single precision holds, so no wider type is needed.
std::int16_t coordinate_of(SingleReal value)
{
    const SingleReal rounded = std::nearbyint(value);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. 32767.5 rounds to 32768 and fails, while -32768.5 goes to the even -32768 and
    // passes.
    if (!(rounded >= -32768.0F && rounded <= 32767.0F))
        raise(ErrorNumber::Overflow);
    return static_cast<std::int16_t>(rounded);
}

} // namespace

// Both numbers are converted before the cursor moves, so error 6 leaves it in place. A relative
// sum wraps without an error: cursor x 32767 plus 1 is -32768. The point may lie off the screen,
// so it must be tested before a pixel is written there.
ScreenPoint Screen::convert_point(SingleReal x, SingleReal y, bool relative)
{
    const std::int16_t py = coordinate_of(y);
    const std::int16_t px = coordinate_of(x);
    ScreenPoint point { px, py };
    if (relative)
        point = ScreenPoint { wrapping_add(m_graphics_cursor.x, px), wrapping_add(m_graphics_cursor.y, py) };
    m_graphics_cursor = point;
    return point;
}

void Screen::fill_rect(int x0, int y0, int x1, int y1, ColourIndex colour)
{
    assert(x0 <= x1 && y0 <= y1 && point_on_screen(x0, y0) && point_on_screen(x1, y1));
    const std::uint8_t pattern = colour_byte[colour & 3];
    const auto rows = static_cast<std::size_t>(y1 - y0 + 1);
    // Written a byte at a time, so charged by the byte.
    m_work.bytes_stored += static_cast<std::uint64_t>(x1 / 4 - x0 / 4 + 1) * rows;
    if (x0 == 0 && x1 == screen_width - 1) {
        std::memset(row_bytes(y0), pattern, rows * bytes_per_row);
        return;
    }
    const int first = x0 / 4;
    const int last = x1 / 4;
    // The masks select the pixels to write in the edge bytes. For x0 = 5 and x1 = 18 the bytes are
    // 1 to 4, first_mask is 0x3F (pixels 5 to 7) and last_mask is 0xFC (pixels 16 to 18).
    auto first_mask = static_cast<std::uint8_t>(0xFFU >> (2 * (x0 & 3)));
    const auto last_mask = static_cast<std::uint8_t>(0xFFU << (2 * (3 - (x1 & 3))));
    // A run within one byte needs both limits: pixels 5 to 6 give 0x3F & 0xFC = 0x3C.
    if (first == last)
        first_mask &= last_mask;
    const auto merge = [pattern](std::uint8_t& byte, std::uint8_t mask) {
        byte = static_cast<std::uint8_t>((byte & ~mask) | (pattern & mask));
    };
    const auto middle = static_cast<std::size_t>(std::max(last - first - 1, 0));
    for (int y = y0; y <= y1; ++y) {
        std::uint8_t* row = row_bytes(y);
        merge(row[first], first_mask);
        if (first != last) {
            std::memset(row + first + 1, pattern, middle);
            merge(row[last], last_mask);
        }
    }
}

// Both bytes of a line are stored whole, so unset glyph pixels become colour 0 whatever was there.
// Column 3 starts at byte 4, and a row has room for 40 columns.
void Screen::draw_glyph(int row, int column, std::uint8_t code)
{
    assert(is_graphics());
    const std::uint8_t pattern = colour_byte[m_text_colour & 3];
    const int x_byte = (column - 1) * 2;
    for (int line = 0; line < 8; ++line) {
        const std::uint16_t wide
            = glyph_expansion[m_font[static_cast<std::size_t>(code) * 8 + static_cast<std::size_t>(line)]];
        std::uint8_t* bytes = row_bytes((row - 1) * 8 + line) + x_byte;
        bytes[0] = static_cast<std::uint8_t>((wide >> 8) & pattern);
        bytes[1] = static_cast<std::uint8_t>(wide & pattern);
    }
    m_work.bytes_moved += 16;
}

// Inverting swaps colour 0 with 3 and 1 with 2, so a second call restores the cell. The
// cell_marked flag is the caller's to set.
void Screen::invert_cell(int row, int column)
{
    assert(is_graphics());
    const int x_byte = (column - 1) * 2;
    for (int line = 0; line < 8; ++line) {
        std::uint8_t* bytes = row_bytes((row - 1) * 8 + line) + x_byte;
        bytes[0] = static_cast<std::uint8_t>(~bytes[0]);
        bytes[1] = static_cast<std::uint8_t>(~bytes[1]);
    }
    m_work.bytes_moved += 16;
}

} // namespace ormit
