/*
 * Finds what differs between a new picture and the kept copy, and brings that copy up to date.
 * show_all sets the size by which compare and show step through rows, so it comes first. compare
 * leaves the copy alone: a change is reported again until show or show_all takes it in.
 */
#include "platform/changes.hpp"

#include <algorithm>

namespace ormit::platform {

void ShownPicture::show_all(const std::uint8_t* picture, int width, int height)
{
    // A negative size would become a huge count in the casts below.
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_pixels.assign(picture, picture + static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height));
}

void ShownPicture::clear()
{
    m_width = 0;
    m_height = 0;
    m_pixels.clear();
    m_rows.clear();
}

Rect ShownPicture::compare(const std::uint8_t* picture, std::span<const std::uint8_t> look_at)
{
    m_rows.resize(static_cast<std::size_t>(m_height));
    // Starts at the far side so the first changed row sets it; right is exclusive, so changed
    // columns 3 to 5 give 6.
    int left = m_width;
    int right = 0;
    int top = -1;
    int bottom = 0;
    for (int y = 0; y < m_height; ++y) {
        const auto row = static_cast<std::size_t>(y);
        const ColumnSpan span = row < look_at.size() && look_at[row] == 0 ? ColumnSpan {} : changed_in_row(picture, y);
        m_rows[row] = span;
        if (span.empty())
            continue;
        left = std::min(left, span.first);
        right = std::max(right, span.last + 1);
        if (top < 0)
            top = y;
        bottom = y + 1;
    }
    return top < 0 ? Rect {} : rect_between(left, top, right, bottom);
}

void ShownPicture::show(const std::uint8_t* picture, Rect area)
{
    // Clipped to the kept size, so the copy is never written outside its rows.
    const int left = std::max(area.x, 0);
    const int right = std::min(area.right(), m_width);
    if (left >= right)
        return;
    for (int y = std::max(area.y, 0); y < std::min(area.bottom(), m_height); ++y) {
        const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
        std::copy_n(picture + start + left, right - left, m_pixels.data() + start + left);
    }
}

} // namespace ormit::platform
