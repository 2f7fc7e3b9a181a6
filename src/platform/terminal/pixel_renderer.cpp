// Frame -> full picture or the changed rectangle, each in one synchronized
// update; the text screen -> the half-block renderer.

#include "platform/terminal/pixel_renderer.hpp"

#include "platform/terminal/escapes.hpp"

#include <algorithm>
#include <charconv>
#include <span>

namespace ormit::platform::terminal {

// Fits a picture into the terminal's pixels and sends it whole or only where it changed, with half
// blocks when no pixel layout fits. The layout ties the parts together: scaled_rect maps picture
// to screen, while area_source_row and area_row map screen back to picture, and their roundings
// must agree or an edit would miss rows. PixelRenderer remembers the indices, palette, layout and
// frame number last drawn; draw compares a frame with them to choose between a full draw and the
// bands from find_changes. That record must follow what was sent, or later differences go unseen.
PixelLayout pixel_layout(
    PixelSize pixels, TerminalSize size, int picture_width, int picture_height, int spare_rows, PixelSize largest)
{
    PixelLayout layout;
    if (pixels.width <= 0 || pixels.height <= 0 || size.columns <= 0 || size.rows <= spare_rows || picture_width <= 0
        || picture_height <= 0)
        return layout;
    // Whole pixels per cell, the remainder dropped: 1285 pixels over 80 columns give cells of 16
    // and a usable width of 1280.
    layout.cell_width = pixels.width / size.columns;
    layout.cell_height = pixels.height / size.rows;
    const int width = layout.cell_width * size.columns;
    const int height = layout.cell_height * (size.rows - spare_rows);
    layout.area_height = height;
    // 4:3: the picture's width over three quarters of it.
    const int shown_height = picture_width * 3 / 4;
    // The largest whole scale that fits both ways. A 320 by 200 picture is shown 240 units high,
    // so in 1280 by 800 it gets min(4, 3) = 3: 960 by 720, at left 160 and top 40.
    layout.scale = std::min(width / picture_width, height / shown_height);
    if (layout.scale < 1 || layout.cell_width < 1 || layout.cell_height < 1) {
        return PixelLayout {};
    }
    // The whole cells under the picture, the part an image covers, within
    // the largest image the terminal takes.
    const auto cells_span
        = [](int start, int length, int cell) { return ((start + length + cell - 1) / cell - start / cell) * cell; };
    // An image covers whole cells, so its span can exceed the picture: top 40 and height 720 in
    // cells of 32 touch 23 cells, 736 pixels. The place is computed anew for each scale because
    // centring changes which cells are touched.
    for (; layout.scale >= 1; --layout.scale) {
        layout.width = picture_width * layout.scale;
        layout.height = shown_height * layout.scale;
        layout.left = (width - layout.width) / 2;
        layout.top = (height - layout.height) / 2;
        const bool fits_width
            = largest.width <= 0 || cells_span(layout.left, layout.width, layout.cell_width) <= largest.width;
        const bool fits_height
            = largest.height <= 0 || cells_span(layout.top, layout.height, layout.cell_height) <= largest.height;
        if (fits_width && fits_height)
            return layout;
    }
    return PixelLayout {};
}

Rect scaled_rect(const PixelLayout& layout, int picture_height, Rect picture)
{
    // The first shown row of picture row y is the first whose source is y.
    const auto row = [&](int y) { return (y * layout.height + picture_height - 1) / picture_height; };
    // Rounding up matches the rounding down in area_source_row. With 200 rows shown as 720,
    // picture row 1 starts at (720 + 199) / 200 = 4; shown row 3 still reads source 0 and row 4
    // reads source 1. Right and bottom are exclusive.
    return rect_between(layout.left + picture.x * layout.scale, layout.top + row(picture.y),
        layout.left + picture.right() * layout.scale, layout.top + row(picture.bottom()));
}

std::uint8_t area_pixel(const Frame& frame, const PixelLayout& layout, int x, int y)
{
    x -= layout.left;
    y -= layout.top;
    if (x < 0 || y < 0 || x >= layout.width || y >= layout.height)
        return 0;
    return frame.dots.at(x / layout.scale, y * frame.dots.height / layout.height);
}

namespace {

// Each of count pixels `scale` times; returns the end of what it wrote.
template<int scale> std::uint8_t* repeat_pixels(const std::uint8_t* pixels, int count, std::uint8_t* out)
{
    for (int k = 0; k < count; ++k) {
        for (int i = 0; i < scale; ++i)
            out[i] = pixels[k];
        out += scale;
    }
    return out;
}

} // namespace

// Rows outside the picture give -1, which area_row turns into a row of index 0. Neighbouring rows
// with the same result look the same, so a caller can repeat the row it has.
int area_source_row(const Frame& frame, const PixelLayout& layout, int y)
{
    y -= layout.top;
    if (y < 0 || y >= layout.height)
        return -1;
    return y * frame.dots.height / layout.height;
}

// Writes exactly right - left indices: border, picture, border. At scale 3 with the picture at
// 160, columns 161 to 169 become two of pixel 0, three each of pixels 1 and 2, and one of pixel 3.
void area_row(const Frame& frame, const PixelLayout& layout, int y, int left, int right, std::uint8_t* out)
{
    const int source = area_source_row(frame, layout, y);
    if (source < 0) {
        std::fill(out, out + (right - left), std::uint8_t { 0 });
        return;
    }
    const std::uint8_t* row
        = &frame.dots.indices[static_cast<std::size_t>(source) * static_cast<std::size_t>(frame.dots.width)];
    const int picture_end = layout.left + layout.width;
    int x = left;
    for (; x < right && x < layout.left; ++x)
        *out++ = 0;
    // A run for each picture pixel, the first and last ones cut by the rectangle.
    const int end = std::min(right, picture_end);
    if (x < end) {
        int column = (x - layout.left) / layout.scale;
        const int first_end = std::min(end, layout.left + (column + 1) * layout.scale);
        out = std::fill_n(out, first_end - x, row[column]);
        x = first_end;
        ++column;
        const int whole = (end - x) / layout.scale;
        // A scale known at compile time lets the compiler unroll the inner loop for the small
        // scales.
        switch (layout.scale) {
        case 1: out = repeat_pixels<1>(row + column, whole, out); break;
        case 2: out = repeat_pixels<2>(row + column, whole, out); break;
        case 3: out = repeat_pixels<3>(row + column, whole, out); break;
        case 4: out = repeat_pixels<4>(row + column, whole, out); break;
        default:
            for (int k = 0; k < whole; ++k)
                out = std::fill_n(out, layout.scale, row[column + k]);
        }
        x += whole * layout.scale;
        column += whole;
        // When the last run ended exactly at end, column may be one past the row, so the test
        // keeps it from being read; the fill count is then zero.
        out = std::fill_n(out, end - x, x < end ? row[column] : std::uint8_t { 0 });
        x = end;
    }
    for (; x < right; ++x)
        *out++ = 0;
}

PixelRenderer::PixelRenderer(ColourDepth depth, bool text_colours, int spare_rows)
    : m_blocks(depth, text_colours)
    , m_spare_rows(spare_rows)
{
}

void PixelRenderer::draw(const Frame& frame, TerminalSize size, bool anew, std::string& out)
{
    const PixelLayout layout = frame.graphics
        ? pixel_layout(m_pixels, size, frame.dots.width, frame.dots.height, m_spare_rows, m_largest)
        : PixelLayout {};
    if (layout.scale == 0 || too_small(size.columns, size.rows)) {
        if (m_pixels_shown && !anew)
            remove_picture(out);
        // A full pixel draw cleared the screen, so the half blocks must start afresh after one.
        // The flag is read here before it is reset.
        m_blocks.draw(frame, size, anew || m_pixels_shown, out);
        m_pixels_shown = false;
        return;
    }
    // The comparison in find_changes sees indices only, so a new palette needs a full draw even
    // when no index differs.
    const bool full = anew || !m_pixels_shown || !(layout == m_layout) || frame.dots.palette != m_shown_colours
        || !m_shown.holds(frame.dots.width, frame.dots.height);
    // Stored after the comparison with the old layout and before the drawing, whose functions get
    // no layout passed.
    m_layout = layout;
    if (full) {
        out += escapes.begin_update;
        out += escapes.hide_cursor;
        // The border in the background colour.
        const Rgb background = frame.dots.palette[0];
        out += escapes.csi;
        out += escapes.background_rgb;
        append_number(out, background.r);
        out += escapes.separator;
        append_number(out, background.g);
        out += escapes.separator;
        append_number(out, background.b);
        out += escapes.colours_final;
        // Cleared while the background colour is set, and reset only afterwards.
        out += escapes.clear_screen;
        out += escapes.reset_colours;
        draw_picture(frame, out);
        out += escapes.end_update;
        m_shown.show_all(frame.dots.indices.data(), frame.dots.width, frame.dots.height);
        m_shown_colours = frame.dots.palette;
        m_pixels_shown = true;
        m_shown_number = frame.number;
        return;
    }
    // Must run before the shown number is updated, since it asks whether this frame follows the
    // one shown.
    find_changes(frame);
    m_shown_number = frame.number;
    if (m_changes.empty())
        return;
    out += escapes.begin_update;
    for (const Rect& changed : m_changes)
        draw_change(frame, changed, out);
    out += escapes.end_update;
    for (const Rect& changed : m_changes)
        m_shown.show(frame.dots.indices.data(), changed);
}

void PixelRenderer::find_changes(const Frame& frame)
{
    // Changed rows further apart than this make bands of their own.
    constexpr int apart = 8;
    m_changes.clear();
    // After the frame shown (or frames of the same picture), only the rows
    // the frame says changed can differ.
    const bool follows = follows_shown(frame, m_shown_number) && !frame.everything_changed;
    const std::span<const std::uint8_t> look_at
        = follows ? std::span<const std::uint8_t>(frame.changed_rows) : std::span<const std::uint8_t> {};
    if (m_shown.compare(frame.dots.indices.data(), look_at).empty())
        return;
    const std::vector<ColumnSpan>& rows = m_shown.rows();
    for (int y = 0; y < frame.dots.height; ++y) {
        const ColumnSpan span = rows[static_cast<std::size_t>(y)];
        if (span.empty())
            continue;
        // Close rows share one rectangle, at the price of sending unchanged pixels between them.
        // If a band's last row is 10, its bottom is 11: row 18 joins it (gap 7), row 19 starts a
        // new one (gap 8).
        if (!m_changes.empty() && y - m_changes.back().bottom() < apart) {
            Rect& band = m_changes.back();
            // span.last is inclusive and right() exclusive, hence the + 1.
            band = rect_between(std::min(band.x, span.first), band.y, std::max(band.right(), span.last + 1), y + 1);
        } else {
            m_changes.push_back(Rect { span.first, y, span.last - span.first + 1, 1 });
        }
    }
}

} // namespace ormit::platform::terminal
