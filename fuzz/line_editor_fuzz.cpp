// The line editor and next_text_item with any key sequence, on the text
// screens of 80 and 40 columns and on the graphics screen, from any cursor
// position, with any prompt and options; line after line until the keys run
// out, when the program ends as it does when the keyboard closes.
//
// Input: a byte choosing the screen (bits 0-1), the options (bit 2: the
// question mark, bit 3: stay on the line) and the text colour of the graphics
// screen (bits 4-5); the cursor's row and column (a byte each, brought into
// the grid); the prompt's length (a byte); then the keys: each byte is the
// key with that character code, except 0xFF, whose next byte names a key
// without one (KeyCode).
//
// Every line must hold what the keys typed into it (at most 255 bytes, each
// printable), the editor must never fail, the cursor must stay on the grid,
// the cursor mark must be gone once the line ends, and next_text_item must
// cut the line into the items the rules give, moving on every time, until
// it comes back empty at the end of the line.

#include "harness/fuzz_check.hpp"
#include "harness/fuzz_input.hpp"
#include "screen/console.hpp"
#include "support/fake_machine.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ormit::fuzz {

namespace {

constexpr std::uint8_t key_with_code = 0xFF;
constexpr int max_lines = 32;

// The line the keys make: printable characters while there is room,
// Backspace and Left take one back, Esc all, Return ends.
struct LineModel {
    std::string line;
    bool done = false;

    void key(Key key)
    {
        const std::uint8_t c = key.code == KeyCode::None ? key.character : 0;
        if (c >= 32 && c <= 126) {
            if (line.size() < max_line_length)
                line.push_back(static_cast<char>(c));
        } else if (c == 8 || (key.character == 0 && key.code == KeyCode::Left)) {
            if (!line.empty())
                line.pop_back();
        } else if (c == 27) {
            line.clear();
        } else if (c == 13) {
            done = true;
        }
    }
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The items of a line, as the rules cut them: blanks skipped, then up to a
// comma, or a quoted item up to its closing quote; one comma after it skipped.
struct ItemModel {
    TextString item;
    std::size_t next = 0;
};

ItemModel next_item(const std::string& line, std::size_t at)
{
    while (at < line.size() && is_blank(line[at]))
        ++at;
    if (at >= line.size())
        return ItemModel { {}, at };
    ItemModel model;
    if (line[at] == '"') {
        const std::size_t close = line.find('"', at + 1);
        model.item = line.substr(at + 1, (close == std::string::npos ? line.size() : close) - at - 1);
        at = close == std::string::npos ? line.size() : close + 1;
        while (at < line.size() && is_blank(line[at]))
            ++at;
    } else {
        const std::size_t comma = std::min(line.find(',', at), line.size());
        model.item = line.substr(at, comma - at);
        at = comma;
    }
    if (at < line.size() && line[at] == ',')
        ++at;
    model.next = at;
    return model;
}

void check_items(Screen& screen)
{
    const std::string line = screen.line_buffer().bytes;
    std::size_t at = 0;
    // Each item takes at least one byte, so the line has at most this many.
    for (std::size_t count = 0; count <= line.size() + 1; ++count) {
        const ItemModel expected = next_item(line, at);
        const TextString item = next_text_item(screen);
        require(item == expected.item && screen.line_buffer().read_position == expected.next,
            "next_text_item cuts the items the rules give");
        require(expected.next > at || expected.next == line.size(), "next_text_item moves on every time");
        if (expected.next == line.size() && item.empty())
            return;
        at = expected.next;
    }
    require(false, "next_text_item reaches the end of the line");
}

} // namespace

} // namespace ormit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ormit;
    using fuzz::require;
    fuzz::FuzzInput input({ data, size });
    const std::uint8_t choice = input.byte();
    const int screen_kind = choice & 3;
    const bool question_mark = (choice & 4) != 0;
    const bool stay_on_line = (choice & 8) != 0;
    const int text_colour = 1 + (choice >> 4) % 3;
    const int row = input.byte();
    const int column = input.byte();
    const std::string prompt(input.byte(), 'p');

    const auto startup = screen_kind == 1 ? AdapterMode::Text40 : AdapterMode::Text80;
    testing::FakeMachine platform(StartupDisplay { startup, TextCursor { 1, 1 } });
    std::vector<Key> keys;
    while (!input.empty()) {
        const std::uint8_t byte = input.byte();
        keys.push_back(byte == fuzz::key_with_code
                ? code_key(static_cast<KeyCode>(input.byte() % (static_cast<int>(KeyCode::Other) + 1)))
                : char_key(byte));
    }
    for (const Key key : keys)
        platform.queue(key);

    const auto screen = std::make_unique<Screen>(platform);
    const bool graphics = screen_kind >= 2;
    if (graphics) {
        screen->set_screen_mode(1, 0);
        screen->set_colours(0, 0, text_colour);
    }
    const int columns = screen->text_columns();
    screen->set_text_cursor(TextCursor { 1 + row % text_rows, 1 + column % columns });

    std::size_t next_key = 0;
    fuzz::LineModel model;
    try {
        for (int lines = 0; lines < fuzz::max_lines; ++lines) {
            // The keys of this line, up to and with its Return.
            model = fuzz::LineModel {};
            std::size_t k = next_key;
            while (k < keys.size() && !model.done)
                model.key(keys[k++]);
            const std::optional<ErrorNumber> failure = fuzz::failure_of(
                [&] { input_line(*screen, prompt, { .question_mark = question_mark, .stay_on_line = stay_on_line }); });
            require(!failure, "the line editor never fails");
            require(model.done, "a line ends only with Return");
            next_key = k;

            const std::string& line = screen->line_buffer().bytes;
            require(line == model.line, "the line holds what the keys typed");
            require(line.size() <= max_line_length, "a line holds at most 255 bytes");
            for (const char c : line)
                require(c >= 32 && c <= 126, "a line holds only printable bytes");
            const TextCursor at = screen->text_cursor();
            require(at.row >= 1 && at.row <= text_rows && at.column >= 1 && at.column <= columns,
                "the text cursor stays on the grid");
            if (graphics) {
                // Glyphs are drawn in the text colour on 0; a cell still shown
                // inverted would hold other colours.
                for (int y = 0; y < screen_height; ++y) {
                    for (int x = 0; x < screen_width; ++x) {
                        const ColourIndex pixel = screen->read_pixel(x, y);
                        require(pixel == 0 || pixel == text_colour, "no cursor mark is left when a line ends");
                    }
                }
            } else {
                require(!screen->display_cursor_visible(), "the display's cursor is hidden when a line ends");
            }
            fuzz::check_items(*screen);
        }
    } catch (const ProgramEnd& end) {
        require(end.exit_status == 0, "a closed keyboard ends the program with status 0");
        require(!model.done, "the program ends only when the keys run out before a Return");
    }
    return 0;
}
