/*
 * Places a picture in a window, draws the text cursor into it and stretches it to 32-bit pixels.
 * The cursor is written as palette indices into the picture itself, so it has to be there before
 * SharpStretch::update sees the picture, and its coming or going then counts as a change like any
 * other. The update works by whole rows: it finds the rows of dots that differ from the kept
 * picture, draws each shown row that rests on one of them, and reports the range they span.
 */
#include "platform/window/view.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ormit::platform {

// When the full width would make the picture too tall, the height decides instead. For 1920x1080
// at 8:5 the height would be 1200, so it becomes 1080 with a width of 1728, leaving 96 pixels on
// the left.
Rect picture_rect(int width, int height, DisplayShape shape)
{
    const int across = shape == DisplayShape::FourThree ? 4 : 8;
    const int down = shape == DisplayShape::FourThree ? 3 : 5;
    // A window side of zero or less counts as 1, which also keeps the clamps below valid.
    width = std::max(width, 1);
    height = std::max(height, 1);
    int shown_width = width;
    int shown_height = (width * down + across / 2) / across;
    if (shown_height > height) {
        shown_height = height;
        shown_width = (height * across + down / 2) / down;
    }
    shown_width = std::clamp(shown_width, 1, width);
    shown_height = std::clamp(shown_height, 1, height);
    return Rect { (width - shown_width) / 2, (height - shown_height) / 2, shown_width, shown_height };
}

CursorMark cursor_mark_of(const Screen& screen)
{
    const TextCursor cursor = screen.text_cursor();
    // Rows and columns count from 1. The range is checked here because the cell under the cursor
    // is read next.
    if (screen.is_graphics() || !screen.display_cursor_visible() || cursor.row < 1 || cursor.row > text_rows
        || cursor.column < 1 || cursor.column > screen.text_columns())
        return CursorMark {};
    // The cursor takes the foreground colour of the character it stands on.
    const auto colour = static_cast<std::uint8_t>(attribute_foreground(screen.cell(cursor.row, cursor.column).attribute));
    return CursorMark { true, cursor.row, cursor.column, colour };
}

void draw_cursor(Picture& picture, const CursorMark& mark)
{
    if (!mark.shown)
        return;
    for (int line = 6; line < 8; ++line) {
        const int y = (mark.row - 1) * 8 + line;
        for (int i = 0; i < 8; ++i)
            picture.indices[static_cast<std::size_t>(y * picture.width + (mark.column - 1) * 8 + i)] = mark.colour;
    }
}

Picture stretched_picture(const Picture& picture, int width, int height)
{
    Picture out { width, height, {}, picture.palette };
    out.indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // The centre of each shown pixel picks the dot. Halving 320 dots to 160, x 0 takes dot 1
        // and x 1 takes dot 3.
        const int from_y = static_cast<int>((2L * y + 1) * picture.height / (2L * height));
        for (int x = 0; x < width; ++x) {
            const int from_x = static_cast<int>((2L * x + 1) * picture.width / (2L * width));
            out.indices[static_cast<std::size_t>(y * width + x)]
                = picture.indices[static_cast<std::size_t>(from_y * picture.width + from_x)];
        }
    }
    return out;
}

// With 200 dots on 300 pixels the factor is 1. Pixel 0 falls just before the first centre and
// takes dot 0 alone; pixel 1 falls at 0.5 and blends dots 0 and 1 at weight 128. At an exact
// multiple, such as 320 on 960, every weight is 0 and nothing is blended.
std::vector<SharpStretch::Tap> SharpStretch::taps(int dots, int shown)
{
    const int factor = whole_factor(shown, dots);
    const int enlarged = dots * factor;
    std::vector<Tap> out(static_cast<std::size_t>(shown));
    for (int i = 0; i < shown; ++i) {
        // The centre of shown pixel i on the enlarged picture, in its texels.
        const double at = (i + 0.5) * enlarged / shown - 0.5;
        const double base = std::floor(at);
        const int texel = static_cast<int>(base);
        const int first = std::clamp(texel, 0, enlarged - 1) / factor;
        const int second = std::clamp(texel + 1, 0, enlarged - 1) / factor;
        const int weight = static_cast<int>(std::lround((at - base) * 256.0));
        // Rounding can bring the weight to 256, which is the second dot alone. Single dots are
        // stored twice with weight 0, so that mix returns early and update ignores the unused
        // neighbour.
        out[static_cast<std::size_t>(i)] = first == second || weight == 0 ? Tap { first, first, 0 }
            : weight >= 256                                               ? Tap { second, second, 0 }
                                                                          : Tap { first, second, weight };
    }
    return out;
}

namespace {

std::uint32_t mix(std::uint32_t a, std::uint32_t b, int weight)
{
    if (weight == 0 || a == b)
        return a;
    const auto w = static_cast<std::uint32_t>(weight);
    std::uint32_t out = 0xFF000000U;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t ca = (a >> shift) & 0xFF;
        const std::uint32_t cb = (b >> shift) & 0xFF;
        // Rounds to nearest; the weights add up to 256, so the result fits in its 8 bits.
        out |= ((ca * (256 - w) + cb * w + 128) >> 8) << shift;
    }
    return out;
}

std::uint32_t argb(Rgb colour)
{
    return 0xFF000000U | (std::uint32_t { colour.r } << 16) | (std::uint32_t { colour.g } << 8) | colour.b;
}

} // namespace

// Blends across within the upper and lower rows of dots, then down between the two results. It
// reads the tables and m_picture as update has just set them.
void SharpStretch::draw_row(int y)
{
    const Tap row = m_rows[static_cast<std::size_t>(y)];
    const std::uint8_t* upper = &m_picture.indices[static_cast<std::size_t>(row.first * m_picture.width)];
    const std::uint8_t* lower = &m_picture.indices[static_cast<std::size_t>(row.second * m_picture.width)];
    std::uint32_t* out = &m_pixels[static_cast<std::size_t>(y * m_width)];
    for (int x = 0; x < m_width; ++x) {
        const Tap column = m_columns[static_cast<std::size_t>(x)];
        const std::uint32_t top
            = mix(m_colours[upper[column.first]], m_colours[upper[column.second]], column.weight);
        if (row.weight == 0) {
            out[x] = top;
            continue;
        }
        const std::uint32_t bottom
            = mix(m_colours[lower[column.first]], m_colours[lower[column.second]], column.weight);
        out[x] = mix(top, bottom, row.weight);
    }
}

SharpStretch::Rows SharpStretch::update(const Picture& picture, int width, int height)
{
    const bool redraw_all = width != m_width || height != m_height || picture.width != m_picture.width
        || picture.height != m_picture.height || picture.palette != m_picture.palette;
    // One flag for each row of dots; a full redraw starts with all of them set.
    std::vector<bool> changed(static_cast<std::size_t>(picture.height), redraw_all);
    if (!redraw_all) {
        bool any = false;
        for (int y = 0; y < picture.height; ++y) {
            const std::size_t at = static_cast<std::size_t>(y * picture.width);
            // Each row is compared even after a difference is found, because the drawing loop
            // below needs every flag.
            changed[static_cast<std::size_t>(y)]
                = std::memcmp(&picture.indices[at], &m_picture.indices[at], static_cast<std::size_t>(picture.width)) != 0;
            any = any || changed[static_cast<std::size_t>(y)];
        }
        if (!any)
            return Rows {};
    } else {
        m_width = width;
        m_height = height;
        m_columns = taps(picture.width, width);
        m_rows = taps(picture.height, height);
        m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        m_colours.clear();
        for (const Rgb& colour : picture.palette)
            m_colours.push_back(argb(colour));
    }
    // The old picture is needed up to here for the comparison; draw_row reads the new one.
    m_picture = picture;
    // Starting first at height lets the minimum find the topmost row drawn. When only rows that a
    // shrunk picture skips have changed, the count stays 0.
    Rows rows { height, 0 };
    int last = -1;
    for (int y = 0; y < height; ++y) {
        const Tap row = m_rows[static_cast<std::size_t>(y)];
        if (!changed[static_cast<std::size_t>(row.first)] && !changed[static_cast<std::size_t>(row.second)])
            continue;
        draw_row(y);
        rows.first = std::min(rows.first, y);
        last = y;
    }
    // The range runs from the first to the last row drawn and may include unchanged rows between
    // them. If dot rows 10 and 20 change at twice the size, rows 20, 21, 40 and 41 are drawn and
    // the result is first 20, count 22.
    rows.count = last < 0 ? 0 : last - rows.first + 1;
    return rows;
}

} // namespace ormit::platform
