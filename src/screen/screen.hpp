#pragma once
// The one display. The core writes ColourIndex values and character cells
// into it; the machine it runs on reads it and decides how to show it. Pixels are kept as the adapter keeps them: 80
// bytes a row, four pixels a byte, the leftmost pixel in bits 7-6.

#include "screen/error.hpp"
#include "screen/machine.hpp"
#include "screen/types.hpp"

#include <array>
#include <cassert>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace ormit {

enum class DisplayMode : std::uint8_t { Text, Graphics };

struct TextCell {
    std::uint8_t code = ' ';
    std::uint8_t attribute = 7;
    friend constexpr bool operator==(TextCell, TextCell) = default;
};

// The persistent settings of draw-command strings. The colour is set again
// with every mode; scale and angle keep their values for the whole run.
struct DrawState {
    ColourIndex draw_colour = 3;
    std::uint8_t draw_scale = 4;
    std::int16_t draw_angle = 0;
    SingleReal angle_radians = 0.0F;
};

// The last typed line and the read position of next_text_item.
struct LineBuffer {
    std::string bytes;
    std::size_t read_position = 0;
};

// The aspect pair of the four-colour mode.
constexpr SingleReal aspect_five_sixths = 0.8333333F;
constexpr SingleReal aspect_six_fifths = 1.2F;

// Optional integer arguments.
using OptionalInt = std::optional<int>;

// The value of CGASNOWCHK: T or Y (either case) switches the wait for the
// retrace on, F off; absent or anything else leaves it on, as for the plain
// adapter this display imitates. No character or pixel depends on it.
constexpr bool snow_check_from(const char* value) { return value == nullptr || (value[0] != 'F' && value[0] != 'f'); }

class Screen {
public:
    explicit Screen(Machine& machine);

    Machine& machine() { return m_machine; }

    // The machine is told what the program did, with the work done since it
    // was told last; where it answers Stop, the program ends here.
    void statement_done()
    {
        if (m_machine.statement_done(*this, take_work()) == Run::Stop)
            end_program();
    }
    void pause_begins() { m_machine.pause_begins(*this, take_work()); }
    void pause_passes(std::uint32_t passes)
    {
        if (m_machine.pause_passes(*this, passes) == Run::Stop)
            end_program();
    }
    void show() { m_machine.show(*this, take_work()); }

    // Display mode and geometry.
    AdapterMode adapter_mode() const { return m_adapter_mode; }
    AdapterMode startup_mode() const { return m_startup_mode; }
    DisplayMode display_mode() const { return m_display_mode; }
    bool is_graphics() const { return m_display_mode == DisplayMode::Graphics; }
    int text_columns() const { return m_text_columns; }

    // Every drawing operation begins here: text mode is error 5.
    void require_graphics() const
    {
        if (!is_graphics())
            raise(ErrorNumber::IllegalFunctionCall);
    }

    // Whole-screen operations.
    void set_screen_mode(int mode, int colour_switch, OptionalInt active_page = {}, OptionalInt visible_page = {});
    void set_colours(OptionalInt background, OptionalInt palette, OptionalInt text_colour);
    void key_line_off();
    // Gives text row 25 to the function-key line. The demonstration never
    // shows it, so no labels are drawn: the row keeps what it holds.
    void key_line_on() { m_key_line_shown = true; }
    void clear_screen();
    // Gives the start-up display back and ends the program; report is the
    // error report line, empty for a normal end.
    [[noreturn]] void end_program(std::string_view report = {});

    // Colours.
    int background() const { return m_background; }
    int palette() const { return m_palette; }
    bool bright() const { return m_bright; }
    // The CGA colour number shown for a pixel value.
    int shown_colour(ColourIndex index) const;
    ColourIndex text_colour() const { return m_text_colour; }
    void set_text_colour(ColourIndex colour) { m_text_colour = colour & 3; }
    ColourIndex fill_colour() const { return m_fill_colour; }
    std::uint8_t text_attribute() const { return m_text_attribute; }
    void set_text_attribute(std::uint8_t attribute) { m_text_attribute = attribute; }
    bool key_line_shown() const { return m_key_line_shown; }
    // Whether character writes in text modes would wait for the retrace.
    bool snow_check() const { return m_snow_check; }

    // The coordinate rule: rounds to nearest (halves to even), error 6 outside
    // the 16-bit range, adds the cursor when relative, and makes the result
    // the GraphicsCursor.
    ScreenPoint convert_point(SingleReal x, SingleReal y, bool relative = false);
    static constexpr bool point_on_screen(int x, int y)
    {
        return x >= 0 && x < screen_width && y >= 0 && y < screen_height;
    }
    ScreenPoint graphics_cursor() const { return m_graphics_cursor; }
    void set_graphics_cursor(ScreenPoint point) { m_graphics_cursor = point; }

    // Pixels. Callers pass only points on the screen.
    void plot_pixel(int x, int y, ColourIndex colour)
    {
        assert(point_on_screen(x, y));
        std::uint8_t& byte = m_pixels[static_cast<std::size_t>(y * bytes_per_row + x / 4)];
        const int shift = 6 - 2 * (x & 3);
        byte = static_cast<std::uint8_t>((byte & ~(3 << shift)) | ((colour & 3) << shift));
        ++m_work.pixels;
    }
    ColourIndex read_pixel(int x, int y) const
    {
        assert(point_on_screen(x, y));
        const std::uint8_t byte = m_pixels[static_cast<std::size_t>(y * bytes_per_row + x / 4)];
        return static_cast<ColourIndex>((byte >> (6 - 2 * (x & 3))) & 3);
    }
    std::span<const std::uint8_t, screen_bytes> bytes() const { return m_pixels; }
    std::uint8_t* row_bytes(int y)
    {
        assert(y >= 0 && y < screen_height);
        return &m_pixels[static_cast<std::size_t>(y * bytes_per_row)];
    }
    const std::uint8_t* row_bytes(int y) const
    {
        assert(y >= 0 && y < screen_height);
        return &m_pixels[static_cast<std::size_t>(y * bytes_per_row)];
    }
    // A solid run of one row, x0 <= x1, both on the screen; four pixels a byte.
    void fill_span(int y, int x0, int x1, ColourIndex colour) { fill_rect(x0, y, x1, y, colour); }
    // A solid rectangle, x0 <= x1 and y0 <= y1, all on the screen; the masks
    // are worked out once, and whole-width rectangles are one store.
    void fill_rect(int x0, int y0, int x1, int y1, ColourIndex colour);

    // Character cells of the graphics screen (graphics mode only).
    void draw_glyph(int row, int column, std::uint8_t code);
    void invert_cell(int row, int column);

    // The text grid of the text modes.
    const TextCell& cell(int row, int column) const { return m_cells[cell_index(row, column)]; }
    void set_cell(int row, int column, TextCell value) { m_cells[cell_index(row, column)] = value; }

    TextCursor text_cursor() const { return m_text_cursor; }
    void set_text_cursor(TextCursor cursor) { m_text_cursor = cursor; }
    // The display's own cursor; hidden except while a line is edited.
    bool display_cursor_visible() const { return m_display_cursor_visible; }
    void set_display_cursor_visible(bool visible) { m_display_cursor_visible = visible; }
    // On the graphics screen, the cell at the text cursor is inverted as
    // the line editor's mark: a display that blinks the mark reads this.
    bool cell_marked() const { return m_cell_marked; }
    void set_cell_marked(bool marked) { m_cell_marked = marked; }

    DrawState& draw_state() { return m_draw_state; }
    const DrawState& draw_state() const { return m_draw_state; }
    LineBuffer& line_buffer() { return m_line_buffer; }

    // Work done since the machine was told last; the machine turns it into
    // time.
    void add_filled_pixels(std::uint64_t pixels) { m_work.pixels_filled += pixels; }
    void add_stored_bytes(std::uint64_t bytes) { m_work.bytes_stored += bytes; }
    void add_moved_bytes(std::uint64_t bytes) { m_work.bytes_moved += bytes; }
    Work take_work() { return std::exchange(m_work, Work {}); }

private:
    static std::size_t cell_index(int row, int column)
    {
        assert(row >= 1 && row <= text_rows && column >= 1 && column <= max_text_columns);
        return static_cast<std::size_t>((row - 1) * max_text_columns + (column - 1));
    }
    void enter_mode(AdapterMode mode);
    void clear_text_rows(int first, int last);

    Machine& m_machine;
    const Font& m_font;
    AdapterMode m_startup_mode;
    AdapterMode m_adapter_mode;
    DisplayMode m_display_mode = DisplayMode::Text;
    int m_text_columns = 80;

    std::array<std::uint8_t, screen_bytes> m_pixels {};
    std::array<TextCell, text_rows * max_text_columns> m_cells {};

    int m_background = 0;
    int m_palette = 1;
    bool m_bright = true;
    ColourIndex m_text_colour = 3;
    ColourIndex m_fill_colour = 3;
    std::uint8_t m_text_attribute = 7;
    bool m_key_line_shown = false;
    bool m_snow_check = true;
    bool m_display_cursor_visible = false;
    bool m_cell_marked = false;

    TextCursor m_text_cursor {};
    ScreenPoint m_graphics_cursor { 160, 100 };
    DrawState m_draw_state {};
    LineBuffer m_line_buffer {};
    Work m_work {};
};

} // namespace ormit
