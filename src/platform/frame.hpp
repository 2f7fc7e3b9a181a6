#pragma once
// One Frame per present: everything of the Screen that shows, as every back
// end and watcher reads it. The Host keeps one FrameBuilder; each update
// compares the Screen with the frame before, row by row, decodes or draws
// only the rows that changed and says which they were.
//
//   Screen (packed pixels, text cells) -> FrameBuilder -> Frame
//     dots: the picture in dots, 320 x 200 on the graphics screen
//           (index = ColourIndex), 8 x 8 dots a character on the text
//           screen (index = colour number)
//     cells, colours, cursor: what a back end that draws text reads

#include "platform/palette.hpp"
#include "screen/machine.hpp"
#include "screen/screen.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ormit::platform {

// No picture of a back end is larger than this on either side: a window is
// never made larger, and a terminal's text area is never taken larger in
// pixels, whatever it says (no real one has more).
constexpr int largest_picture_side = 8192;

// A picture of palette indices, row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices; // width * height
    std::vector<Rgb> palette;
    std::uint8_t at(int x, int y) const
    {
        return indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// The cursor of the text modes blinks: on, then off, for this long each.
constexpr int cursor_blink_ms = 267;

// Whether the blinking cursor is on this long after it was shown.
constexpr bool blink_on(long long shown_for_ms) { return shown_for_ms / cursor_blink_ms % 2 == 0; }
// How long from then until it next goes on or off.
constexpr long long ms_to_next_blink(long long shown_for_ms)
{
    return cursor_blink_ms - shown_for_ms % cursor_blink_ms;
}

// The cursor of the text modes as it is to be drawn: an underline over the
// cell's two bottom lines, in the cell's foreground colour.
struct CursorMark {
    bool shown = false;
    int row = 1;
    int column = 1;
    std::uint8_t colour = 7;
    friend constexpr bool operator==(CursorMark, CursorMark) = default;
};

// Draws the cursor's underline into a picture of the text screen's dots.
void draw_cursor(Picture& picture, const CursorMark& mark);

struct Frame {
    bool graphics = false;
    // The picture in dots. Its palette holds the RGB of each index.
    Picture dots;
    // The colour number each index of dots shows: on the graphics screen
    // the four colours chosen, on the text screen 0..15 themselves.
    std::vector<std::uint8_t> colour_numbers;
    // The RGB of every colour number, as the display shows them.
    Palette palette = adapter_palette;

    // The text grid (text screen) and the character colour (graphics).
    int text_columns = 80;
    std::array<TextCell, text_rows * max_text_columns> cells {};
    ColourIndex text_colour = 3;
    // The display's own cursor; hidden except while a line is edited.
    TextCursor text_cursor {};
    bool cursor_visible = false;
    // The graphics screen's cell at text_cursor is the line editor's mark.
    bool cell_marked = false;
    // The underline drawn on the text screen (never on the graphics screen).
    CursorMark cursor;

    // Since the frame before: everything changed (the first frame, a mode,
    // width or colour change), which rows of dots changed, and whether the
    // picture or the cursor changed at all.
    bool everything_changed = true;
    std::array<std::uint8_t, screen_height> changed_rows {};
    bool picture_changed = true;
    bool cursor_changed = true;
    // Counts the updates, from 1.
    std::uint64_t number = 0;
    // The last update before this one that changed the picture (0: none
    // known): the frames from it to this one's before show the same picture,
    // so changed_rows tell the changes since any of them.
    std::uint64_t same_picture_since = 0;

    const TextCell& cell(int row, int column) const
    {
        return cells[static_cast<std::size_t>((row - 1) * max_text_columns + (column - 1))];
    }
};

// Whether the changed rows of frame tell every change since the frame
// numbered shown: frame is the next one, or those between showed its picture.
inline bool follows_shown(const Frame& frame, std::uint64_t shown)
{
    return frame.number == shown + 1
        || (frame.same_picture_since > 0 && frame.same_picture_since <= shown && shown < frame.number);
}

class FrameBuilder {
public:
    explicit FrameBuilder(const Font& font, const Palette& palette = adapter_palette);

    // The Screen as it shows now.
    const Frame& update(const Screen& screen);
    const Frame& frame() const { return m_frame; }
    // The colours of every frame from the next update on.
    void set_palette(const Palette& palette);

private:
    // Takes the mode, width and colours; true when everything changed.
    bool begin(const Screen& screen);
    // Takes the rows that changed; true when any did.
    bool update_pixels(const Screen& screen, bool everything);
    bool update_cells(const Screen& screen, bool everything);
    void draw_text_row(int row);

    const Font& m_font;
    Frame m_frame;
    bool m_palette_changed = false;
    // The packed pixels the frame was made from.
    std::array<std::uint8_t, screen_bytes> m_packed {};
};

// The frame of a Screen on its own, for tests and one-off pictures.
Frame frame_of(const Screen& screen, const Font& font, const Palette& palette = adapter_palette);

// The frame with its colours taken from palette instead.
Frame in_palette(const Frame& frame, const Palette& palette);

// The code whose glyph in the text colour on colour 0 is exactly this cell of
// the graphics screen; -1 for none.
int glyph_in_cell(const Frame& frame, const Font& font, int row, int column);

// The glyphs of a font sorted by their lines: glyph_in_cell for cell after
// cell, found by halves where glyph_in_cell goes through the codes one by one.
class GlyphIndex {
public:
    explicit GlyphIndex(const Font& font);
    // Whether the index is of a font with these glyphs.
    bool indexes(const Font& font) const { return font == m_font; }
    // What glyph_in_cell gives for the font.
    int code_of(const Frame& frame, int row, int column) const;

private:
    struct Entry {
        std::uint64_t lines = 0;
        int code = 0;
    };
    Font m_font;
    std::uint64_t m_blank;
    std::array<Entry, 256> m_sorted {};
};

// The 25 rows of the text grid as UTF-8, trailing blanks cut, one line each.
// On the graphics screen a cell that holds exactly one glyph in the text
// colour on colour 0 reads as that character, any other cell as U+2592.
std::string text_of(const Frame& frame, const Font& font);
// Row row (1..25) of it, without its line's end.
std::string text_row_of(const Frame& frame, const Font& font, int row);

} // namespace ormit::platform
