// Frame -> the cells that changed -> a full frame (when drawn anew, after a
// mode, size or palette change) or an update of the changed cells.

#include "platform/terminal/half_block_renderer.hpp"

#include <algorithm>

namespace ormit::platform::terminal {

namespace {

// The rows of picture that rows marks are shown: the copy takes them.
void show_rows(ShownPicture& shown, const std::uint8_t* picture, std::span<const std::uint8_t> rows)
{
    for (std::size_t y = 0; y < rows.size(); ++y) {
        if (rows[y] != 0)
            shown.show(picture, Rect { 0, static_cast<int>(y), shown.width(), 1 });
    }
}

} // namespace

HalfBlockRenderer::HalfBlockRenderer(ColourDepth depth, bool text_colours, const Font& font)
    : m_writer(depth, adapter_palette)
    , m_text_colours(text_colours)
    , m_font(font)
{
}

void HalfBlockRenderer::draw(const Frame& frame, TerminalSize size, bool anew, std::string& out)
{
    const bool notice = too_small(size.columns, size.rows);
    const bool full = anew || m_drawn == 0 || notice != m_notice || frame.graphics != m_graphics
        || m_grid.columns() != size.columns || m_grid.rows() != size.rows || frame.palette != m_writer.palette();
    if (notice) {
        // Drawn once; nothing of the frame shows until the terminal grows.
        m_writer.set_palette(frame.palette);
        if (full) {
            m_grid = CellGrid(size.columns, size.rows);
            notice_cells(m_grid);
            m_writer.full_frame(m_grid, CursorState {}, out);
        }
        m_next = CellGrid();
        m_drawn = frame.number;
        m_graphics = frame.graphics;
        m_notice = true;
        return;
    }
    // The colours stay (and the text colour, in which the characters on the
    // picture are read): only the cell rows that show changed picture rows
    // need to be made again and compared.
    const bool some_rows
        = !full && frame.graphics && frame.colour_numbers == m_colours && frame.text_colour == m_text_colour;
    if (m_next.columns() != size.columns || m_next.rows() != size.rows)
        m_next = CellGrid(size.columns, size.rows);
    m_writer.set_palette(frame.palette);
    m_changed_cell_rows.clear();
    CursorState cursor {};
    if (frame.graphics) {
        if (!make_picture_cells(frame, some_rows)) {
            m_drawn = frame.number;
            return;
        }
    } else {
        cursor = make_text_cells(frame);
        if (!full && frame.number == m_drawn + 1 && !frame.picture_changed && cursor == m_cursor) {
            m_drawn = frame.number;
            return;
        }
    }
    if (full)
        m_writer.full_frame(m_next, cursor, out);
    else
        m_writer.update(m_grid, m_next, cursor, out, m_changed_cell_rows);
    remember(frame, cursor, some_rows);
}

bool HalfBlockRenderer::make_picture_cells(const Frame& frame, bool some_rows)
{
    const PictureLayout layout = picture_layout(m_next.columns(), m_next.rows());
    if (!(m_scaler.layout() == layout))
        m_scaler = PictureScaler(frame.dots.width, frame.dots.height, layout);
    const bool with_text = !every_pixel_shown(layout, frame.dots.width, frame.dots.height);
    const ColourPicture picture = with_text ? m_text.picture(frame) : colour_picture_of(frame);
    const auto background = static_cast<CellColour>(frame.colour_numbers[0]);
    const Picture& dots = frame.dots;
    if (!some_rows) {
        if (with_text) {
            m_text.read(frame, m_font);
            m_dots.show_all(dots.indices.data(), dots.width, dots.height);
        }
        m_scaler.fill(picture, background, m_next);
        if (with_text)
            m_text.draw(frame, layout, m_next);
        m_scaled.show_all(picture.picture.indices.data(), picture.picture.width, picture.picture.height);
        return true;
    }
    // The frame's changed rows are the changes since the frame drawn last
    // when it follows that one, or frames that showed the same picture as
    // it; otherwise any row may have changed.
    const bool follows = follows_shown(frame, m_drawn);
    if (follows && !frame.picture_changed)
        return false;
    if (with_text) {
        // The rows whose dots changed since they were read last: the frame's
        // changed rows when it follows, else those found by comparing.
        std::span<const std::uint8_t> dot_rows;
        if (follows && m_dots.holds(dots.width, dots.height)) {
            // The dots read last are the frame's before: its changed rows
            // are exactly those that differ.
            dot_rows = std::span<const std::uint8_t>(frame.changed_rows).first(static_cast<std::size_t>(dots.height));
            show_rows(m_dots, dots.indices.data(), dot_rows);
        } else if (m_dots.holds(dots.width, dots.height)) {
            m_dots.compare(dots.indices.data());
            m_dot_rows.assign(static_cast<std::size_t>(dots.height), 0);
            for (int y = 0; y < dots.height; ++y)
                m_dot_rows[static_cast<std::size_t>(y)] = m_dots.rows()[static_cast<std::size_t>(y)].empty() ? 0 : 1;
            show_rows(m_dots, dots.indices.data(), m_dot_rows);
            dot_rows = m_dot_rows;
        } else {
            m_dots.show_all(dots.indices.data(), dots.width, dots.height);
        }
        m_text.read(frame, m_font, dot_rows);
    }
    // A character row read again may have become picture where it was text
    // (or text where it was picture) in every one of its dot rows, those
    // that did not change too: they are looked at again.
    const auto changed = [&](int picture_row) {
        return frame.changed_rows[static_cast<std::size_t>(picture_row)] != 0
            || (with_text && m_text.row_read(picture_row / 8));
    };
    // The picture scaled is compared with the one the cells shown were made
    // from, in the rows that may have changed (every row when the frame does
    // not follow the one drawn last): only the cells that show changed
    // columns of it are made again.
    const Picture& scaled = picture.picture;
    const bool columns_known = m_scaled.holds(scaled.width, scaled.height);
    if (columns_known) {
        m_look_at.assign(static_cast<std::size_t>(scaled.height), follows ? 0 : 1);
        for (int picture_row = 0; follows && picture_row < scaled.height; ++picture_row)
            m_look_at[static_cast<std::size_t>(picture_row)] = changed(picture_row) ? 1 : 0;
        m_scaled.compare(scaled.indices.data(), m_look_at);
        // Only the changed columns of each row are taken.
        for (int picture_row = 0; picture_row < scaled.height; ++picture_row) {
            const ColumnSpan span = m_scaled.rows()[static_cast<std::size_t>(picture_row)];
            if (!span.empty())
                m_scaled.show(scaled.indices.data(), Rect { span.first, picture_row, span.last - span.first + 1, 1 });
        }
    } else {
        m_scaled.show_all(scaled.indices.data(), scaled.width, scaled.height);
    }
    // The changed picture columns that a cell row shows.
    const auto row_columns = [&](int row) {
        ColumnSpan columns {};
        const auto [first, last] = m_scaler.picture_rows(row);
        for (int picture_row = first; picture_row < last; ++picture_row) {
            const ColumnSpan span = m_scaled.rows()[static_cast<std::size_t>(picture_row)];
            if (span.empty())
                continue;
            columns = columns.empty()
                ? span
                : ColumnSpan { std::min(columns.first, span.first), std::max(columns.last, span.last) };
        }
        return columns;
    };
    m_changed_cell_rows.assign(static_cast<std::size_t>(m_next.rows()), 0);
    // A cell row is made again whole where the columns are not known, or
    // where it shows characters that changed (whose runs may have moved or
    // gone).
    m_whole_rows.assign(static_cast<std::size_t>(m_next.rows()), columns_known ? 0 : 1);
    for (int row = 0; row < m_next.rows(); ++row) {
        const auto [first, last] = m_scaler.picture_rows(row);
        if (first == last)
            continue;
        bool any = columns_known ? !row_columns(row).empty() : !follows;
        for (int picture_row = first; picture_row < last && !any && !columns_known; ++picture_row)
            any = changed(picture_row);
        if (any)
            m_changed_cell_rows[static_cast<std::size_t>(row)] = 1;
    }
    // A character shows at the row of its middle, whatever row of it changed.
    if (with_text) {
        for (int cell_row = 0; cell_row * 8 < frame.dots.height; ++cell_row) {
            const int row = glyph_row(layout, frame.dots.height, cell_row);
            if (row >= 0 && row < m_next.rows() && m_text.row_read(cell_row)) {
                m_changed_cell_rows[static_cast<std::size_t>(row)] = 1;
                if (m_text.text_changed(cell_row))
                    m_whole_rows[static_cast<std::size_t>(row)] = 1;
            }
        }
    }
    for (int row = 0; row < m_next.rows(); ++row) {
        if (m_changed_cell_rows[static_cast<std::size_t>(row)] == 0)
            continue;
        if (m_whole_rows[static_cast<std::size_t>(row)] != 0) {
            m_scaler.fill_row(picture, background, m_next, row);
            continue;
        }
        const ColumnSpan columns = row_columns(row);
        if (!columns.empty())
            m_scaler.fill_row_columns(picture, background, m_next, row, columns.first, columns.last);
    }
    if (with_text)
        m_text.draw(frame, layout, m_next, m_changed_cell_rows);
    return true;
}

CursorState HalfBlockRenderer::make_text_cells(const Frame& frame)
{
    text_cells(frame, m_next, m_text_colours);
    const TextCursor at = frame.text_cursor;
    return CursorState { frame.cursor_visible && at.row <= m_next.rows() && at.column <= m_next.columns(), at.row - 1,
        at.column - 1 };
}

void HalfBlockRenderer::remember(const Frame& frame, CursorState cursor, bool some_rows)
{
    if (some_rows) {
        for (int row = 0; row < m_next.rows(); ++row) {
            if (m_changed_cell_rows[static_cast<std::size_t>(row)] != 0)
                m_grid.copy_row(m_next, row);
        }
    } else {
        m_grid = m_next;
    }
    m_drawn = frame.number;
    m_graphics = frame.graphics;
    m_notice = false;
    m_colours = frame.colour_numbers;
    m_text_colour = frame.text_colour;
    m_cursor = cursor;
}

} // namespace ormit::platform::terminal
