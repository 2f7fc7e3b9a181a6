// Bytes go to the cell at the TextCursor: a character and the text attribute
// in a text mode, a glyph in text_colour on the graphics screen. The line
// editor reads keys one at a time from the machine's queue, which it never
// empties first, so keys typed before the prompt are taken as typed.

#include "screen/console.hpp"

#include "screen/error.hpp"

#include <algorithm>
#include <cstring>

namespace ormit {

namespace {

// Places the cursor, prints with wrap and scroll, edits a prompted line and splits the answer into
// items. Printed bytes go through write_byte, which calls new_line past the last column, and
// new_line calls scroll at the bottom. The position lives in the Screen, so each step reads the
// cursor there and stores it back before the next one runs. input_line leaves its result in the
// Screen's line buffer with the read position at 0, and next_text_item then moves that position
// forward one item per call.
constexpr std::uint8_t key_backspace = 8;
constexpr std::uint8_t key_return = 13;
constexpr std::uint8_t key_escape = 27;

void put_cell(Screen& screen, TextCursor at, std::uint8_t code)
{
    if (screen.is_graphics())
        screen.draw_glyph(at.row, at.column, code);
    else
        screen.set_cell(at.row, at.column, TextCell { code, screen.text_attribute() });
}

// Wraps at once: in 40 columns a byte put in column 40 makes the column 41, and new_line moves to
// column 1 of the next row. Control codes get no special treatment here; they are put in a cell
// like other bytes.
void write_byte(Screen& screen, std::uint8_t code)
{
    TextCursor cursor = screen.text_cursor();
    put_cell(screen, cursor, code);
    ++cursor.column;
    screen.set_text_cursor(cursor);
    if (cursor.column > screen.text_columns())
        new_line(screen);
}

void scroll(Screen& screen)
{
    if (screen.is_graphics()) {
        // Rows 2..25 move up one row; row 25 becomes colour 0.
        std::uint8_t* top = screen.row_bytes(0);
        // Source and destination overlap by all but one text row, which memmove allows and memcpy
        // does not.
        std::memmove(top, screen.row_bytes(8), static_cast<std::size_t>(bytes_per_row * (screen_height - 8)));
        std::memset(screen.row_bytes(screen_height - 8), 0, static_cast<std::size_t>(bytes_per_row * 8));
        screen.add_stored_bytes(screen_bytes);
    } else {
        // Rows 2..24 move up one row; row 24 is blanked, row 25 stays.
        for (int row = 1; row < text_rows - 1; ++row) {
            // Rows go from the top down, so each is read before it is overwritten.
            for (int column = 1; column <= max_text_columns; ++column)
                screen.set_cell(row, column, screen.cell(row + 1, column));
        }
        for (int column = 1; column <= max_text_columns; ++column)
            screen.set_cell(text_rows - 1, column, TextCell { ' ', screen.text_attribute() });
    }
}

// The cursor mark of the line editor: the display's own cursor in a text
// mode, an inverted cell on the graphics screen.
void set_mark(Screen& screen, bool on)
{
    if (screen.is_graphics()) {
        const TextCursor at = screen.text_cursor();
        // Inverting is a toggle, so the mark must be switched off with the cursor still on the
        // cell where it was switched on.
        screen.invert_cell(at.row, at.column);
        screen.set_cell_marked(on);
    } else {
        screen.set_display_cursor_visible(on);
    }
}

TextCursor cell_left_of(const Screen& screen, TextCursor at)
{
    if (at.column > 1)
        return TextCursor { at.row, at.column - 1 };
    if (at.row > 1)
        return TextCursor { at.row - 1, screen.text_columns() };
    return at;
}

// Needs a non-empty line. The blank goes through put_cell, not write_byte, so erasing can neither
// wrap nor scroll.
void erase_last(Screen& screen, std::string& line)
{
    line.pop_back();
    const TextCursor back = cell_left_of(screen, screen.text_cursor());
    put_cell(screen, back, ' ');
    screen.set_text_cursor(back);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

} // namespace

void locate(Screen& screen, std::optional<std::int16_t> row, std::optional<std::int16_t> column)
{
    if (row && (*row < 1 || *row > text_rows))
        raise(ErrorNumber::IllegalFunctionCall);
    if (column && (*column < 1 || *column > screen.text_columns()))
        raise(ErrorNumber::IllegalFunctionCall);
    TextCursor cursor = screen.text_cursor();
    const int new_row = row ? *row : cursor.row;
    // Tests the resulting row, so a call that omits the row also fails when the cursor is already
    // on row 25 with the key line shown. The cursor is stored after all the checks, so a failure
    // leaves it where it was.
    if (new_row == text_rows && screen.key_line_shown())
        raise(ErrorNumber::IllegalFunctionCall);
    cursor.row = new_row;
    if (column)
        cursor.column = *column;
    screen.set_text_cursor(cursor);
}

void write_text(Screen& screen, const TextString& text)
{
    for (const char c : text)
        write_byte(screen, static_cast<std::uint8_t>(c));
}

void print_text(Screen& screen, const TextString& text)
{
    // With 40 columns and the cursor in column 31, 10 bytes fit (30 + 10 = 40) and 11 start a new
    // line.
    if (static_cast<std::size_t>(screen.text_cursor().column - 1) + text.size()
        > static_cast<std::size_t>(screen.text_columns()))
        new_line(screen);
    write_text(screen, text);
}

void new_line(Screen& screen)
{
    const TextCursor cursor = screen.text_cursor();
    // Row 25 counts as the bottom too: from there the screen scrolls and the cursor lands on row
    // 24.
    if (cursor.row >= text_rows - 1) {
        scroll(screen);
        screen.set_text_cursor(TextCursor { text_rows - 1, 1 });
    } else {
        screen.set_text_cursor(TextCursor { cursor.row + 1, 1 });
    }
}

void input_line(Screen& screen, const TextString& prompt, InputFlags flags)
{
    write_text(screen, prompt);
    if (flags.question_mark)
        write_text(screen, "? ");

    LineBuffer& buffer = screen.line_buffer();
    std::string line;
    bool line_start = true;
    set_mark(screen, true);
    for (;;) {
        const std::optional<Key> key
            = screen.machine().next_key(screen, screen.take_work(), KeyRequest { line.size(), line_start });
        line_start = false;
        if (!key) {
            // The keyboard is closed: nobody can answer any more.
            set_mark(screen, false);
            // Leaves by throwing ProgramEnd, so the empty key is not read below.
            screen.end_program();
        }
        const bool left_arrow = key->character == 0 && key->code == KeyCode::Left;
        // Keys with a code of their own become 0, which matches no character test below; Left is
        // caught apart and erases like Backspace.
        const std::uint8_t c = key->code == KeyCode::None ? key->character : 0;
        if (c >= 32 && c <= 126) {
            // At 255 characters further ones are dropped, while erasing and Return still work.
            if (line.size() < max_line_length) {
                set_mark(screen, false);
                write_byte(screen, c);
                line.push_back(static_cast<char>(c));
                set_mark(screen, true);
            }
        } else if ((c == key_backspace || left_arrow) && !line.empty()) {
            set_mark(screen, false);
            erase_last(screen, line);
            set_mark(screen, true);
        } else if (c == key_escape && !line.empty()) {
            set_mark(screen, false);
            while (!line.empty())
                erase_last(screen, line);
            set_mark(screen, true);
        } else if (c == key_return) {
            set_mark(screen, false);
            break;
        }
    }
    buffer.bytes = std::move(line);
    buffer.read_position = 0;
    screen.show();
    if (!flags.stay_on_line)
        new_line(screen);
}

// The line a, "b,c" ,d gives a, then b,c, then d. Blanks before an item are skipped, but those at
// the end of an unquoted one are kept. A used-up line gives an empty item, just as two commas in a
// row do.
TextString next_text_item(Screen& screen)
{
    LineBuffer& buffer = screen.line_buffer();
    const std::string& line = buffer.bytes;
    std::size_t at = buffer.read_position;
    while (at < line.size() && is_blank(line[at]))
        ++at;
    if (at >= line.size()) {
        buffer.read_position = at;
        return {};
    }
    TextString item;
    if (line[at] == '"') {
        // A quoted item: commas inside the quotes belong to it; the quotes
        // themselves do not.
        const std::size_t close = line.find('"', at + 1);
        // Without a closing quote the item runs to the end of the line.
        const std::size_t end = close == std::string::npos ? line.size() : close;
        item = line.substr(at + 1, end - at - 1);
        at = close == std::string::npos ? line.size() : close + 1;
        while (at < line.size() && is_blank(line[at]))
            ++at;
    } else {
        const std::size_t comma = line.find(',', at);
        const std::size_t end = comma == std::string::npos ? line.size() : comma;
        item = line.substr(at, end - at);
        at = end;
    }
    // Steps over one comma at most, so the next call starts on the following item.
    if (at < line.size() && line[at] == ',')
        ++at;
    buffer.read_position = at;
    return item;
}

} // namespace ormit
