#pragma once
// Every control sequence the terminal back end writes, in one place. The
// fixed ones are whole strings; the ones that carry numbers are split into
// the text before the numbers and the byte after them.

#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace ormit::platform::terminal {

struct Escapes {
    // Whole sequences.
    std::string_view enter_alternate_screen = "\x1b[?1049h";
    std::string_view leave_alternate_screen = "\x1b[?1049l";
    std::string_view hide_cursor = "\x1b[?25l";
    std::string_view show_cursor = "\x1b[?25h";
    std::string_view underline_cursor = "\x1b[3 q"; // blinking underline, as the adapter's text cursor
    std::string_view default_cursor = "\x1b[0 q"; // the shape the user configured
    std::string_view autowrap_off = "\x1b[?7l";
    std::string_view autowrap_on = "\x1b[?7h";
    // Terminals that know it hold the picture back until the update ends;
    // others ignore both.
    std::string_view begin_update = "\x1b[?2026h";
    std::string_view end_update = "\x1b[?2026l";
    std::string_view home = "\x1b[H";
    // The cursor's place and the pen, kept and brought back.
    std::string_view save_cursor = "\x1b"
                                   "7";
    std::string_view restore_cursor = "\x1b"
                                      "8";
    std::string_view clear_screen = "\x1b[2J";
    std::string_view reset_colours = "\x1b[0m";
    // The window's title: kept on the terminal's stack of titles, set, and
    // taken back from the stack (terminals without the stack ignore those).
    std::string_view push_title = "\x1b[22;2t";
    std::string_view pop_title = "\x1b[23;2t";
    std::string_view title_start = "\x1b]2;"; // then text without controls
    std::string_view title_end = "\x1b\\";

    // Sequences with numbers: introducer, numbers separated by ';', final byte.
    std::string_view csi = "\x1b[";
    char separator = ';';
    char move_to_final = 'H'; // row;column, both from 1
    char move_up_final = 'A'; // then a count each
    char move_down_final = 'B';
    char move_right_final = 'C';
    char move_left_final = 'D';
    // Cells of the row at and after the cursor move left over the deleted
    // ones, or right to make room for blanks; the cursor stays.
    char delete_cells_final = 'P';
    char insert_cells_final = '@';
    // Single bytes that move the cursor within the screen (the terminal's
    // output processing is off, so a line feed keeps the column).
    char line_feed = '\n';
    char back_space = '\b';
    char carriage_return = '\r';
    char colours_final = 'm';
    std::string_view foreground_rgb = "38;2;"; // then r;g;b
    std::string_view background_rgb = "48;2;";
    std::string_view foreground_256 = "38;5;"; // then the colour's number
    std::string_view background_256 = "48;5;";
    std::string_view foreground_default = "39";
    std::string_view background_default = "49";
};

constexpr Escapes escapes {};

// The upper half block: one cell shows two pixels, the upper one in the
// foreground colour and the lower one in the background colour.
constexpr char32_t upper_half_block = U'\u2580';

// Appends the decimal digits of a number that a sequence carries.
inline void append_number(std::string& out, int value)
{
    std::array<char, 12> digits {};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

} // namespace ormit::platform::terminal
