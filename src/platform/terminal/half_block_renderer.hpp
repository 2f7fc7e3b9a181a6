#pragma once
// The renderer of characters and colours: the text screen as the terminal's
// own text, the graphics screen in half-block cells (cells.hpp), written by
// a FrameWriter as a full frame or an update of the cells that changed.
// Where the picture is scaled down, the characters on it are drawn as
// characters; a terminal too small for the prompt shows a notice instead.

#include "platform/changes.hpp"
#include "platform/font.hpp"
#include "platform/terminal/cells.hpp"
#include "platform/terminal/frame_writer.hpp"
#include "platform/terminal/renderer.hpp"

#include <cstdint>
#include <vector>

namespace ormit::platform::terminal {

class HalfBlockRenderer final : public Renderer {
public:
    // text_colours false: the text screen in the terminal's own colours.
    explicit HalfBlockRenderer(ColourDepth depth, bool text_colours = true, const Font& font = cp866_font());

    void draw(const Frame& frame, TerminalSize size, bool anew, std::string& out) override;

private:
    // Makes the cells of the picture again, only the cell rows that show
    // changed picture rows where some_rows; false when none changed.
    bool make_picture_cells(const Frame& frame, bool some_rows);
    CursorState make_text_cells(const Frame& frame);
    void remember(const Frame& frame, CursorState cursor, bool some_rows);

    FrameWriter m_writer;
    bool m_text_colours;
    const Font& m_font;
    // What the terminal shows; m_next stays equal to it in the rows that
    // are not made again.
    CellGrid m_grid;
    CellGrid m_next;
    PictureScaler m_scaler;
    PictureText m_text;
    std::vector<std::uint8_t> m_changed_cell_rows;
    // The picture the scaler made the cells shown from, to tell the
    // columns of a changed row that need making again.
    ShownPicture m_scaled;
    std::vector<std::uint8_t> m_look_at;
    // The frame's dots where its characters were read last, to tell the
    // rows read again after frames that were not drawn.
    ShownPicture m_dots;
    std::vector<std::uint8_t> m_dot_rows;
    std::vector<std::uint8_t> m_whole_rows;
    // What the cells shown were made from.
    std::uint64_t m_drawn = 0;
    bool m_graphics = false;
    bool m_notice = false;
    std::vector<std::uint8_t> m_colours;
    ColourIndex m_text_colour = 0;
    CursorState m_cursor {};
};

} // namespace ormit::platform::terminal
