#pragma once
// The renderer of characters and colours: the text screen as the terminal's
// own text, the graphics screen in half-block cells (cells.hpp), written by
// a FrameWriter as a full frame or an update of the cells that changed.

#include "platform/terminal/cells.hpp"
#include "platform/terminal/frame_writer.hpp"
#include "platform/terminal/renderer.hpp"

#include <cstdint>
#include <vector>

namespace ormit::platform::terminal {

class HalfBlockRenderer final : public Renderer {
public:
    explicit HalfBlockRenderer(ColourDepth depth);

    void draw(const Frame& frame, TerminalSize size, bool anew, std::string& out) override;

private:
    // Makes the cells of the picture again, only the cell rows that show
    // changed picture rows where some_rows; false when none changed.
    bool make_picture_cells(const Frame& frame, bool some_rows);
    CursorState make_text_cells(const Frame& frame);
    void remember(const Frame& frame, CursorState cursor, bool some_rows);

    FrameWriter m_writer;
    // What the terminal shows; m_next stays equal to it in the rows that
    // are not made again.
    CellGrid m_grid;
    CellGrid m_next;
    PictureScaler m_scaler;
    std::vector<std::uint8_t> m_changed_cell_rows;
    // What the cells shown were made from.
    std::uint64_t m_drawn = 0;
    bool m_graphics = false;
    std::vector<std::uint8_t> m_colours;
    CursorState m_cursor {};
};

} // namespace ormit::platform::terminal
