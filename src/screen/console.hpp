#pragma once
// The text side of the console: the text cursor on the grid of cells, printing
// with wrap and scroll, and the line editor of prompted input. The same rules
// hold on the text screen and on the graphics screen; only how a cell is drawn,
// the scroll and the cursor mark differ.

#include "screen/screen.hpp"
#include "screen/types.hpp"

#include <cstdint>
#include <optional>

namespace ormit {

constexpr std::size_t max_line_length = 255;

// Error 5 out of range (row 25 only while the key line is off); an omitted
// coordinate keeps its value.
void locate(Screen& screen, std::optional<std::int16_t> row, std::optional<std::int16_t> column);
// Starts a new line first when the text does not fit the rest of the row.
void print_text(Screen& screen, const TextString& text);
void new_line(Screen& screen);
// Writes bytes at the cursor with wrap, without the fit rule.
void write_text(Screen& screen, const TextString& text);
// Shows the prompt and edits one line into the Screen's line buffer.
// The flags of input_line: "? " after the prompt, and the cursor left on
// the line after Return instead of moving to the next.
struct InputFlags {
    bool question_mark = false;
    bool stay_on_line = false;
};
void input_line(Screen& screen, const TextString& prompt, InputFlags flags);
// The next comma-separated item of the line buffer.
TextString next_text_item(Screen& screen);

} // namespace ormit
