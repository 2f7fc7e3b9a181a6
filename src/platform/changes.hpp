#pragma once
// Which columns of each row of a picture changed since the picture shown
// last. Every display that draws again only what changed asks this: the
// terminal's pixel renderers, the window's stretch and the recorder.

#include "platform/rect.hpp"

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace ormit::platform {

// The changed columns of a row: first and last, or first > last when none.
struct ColumnSpan {
    int first = 0;
    int last = -1;
    constexpr bool empty() const { return first > last; }
    friend constexpr bool operator==(ColumnSpan, ColumnSpan) = default;
};

// The columns in which two rows of width pixels differ: eight pixels at a
// time from each end, then pixel by pixel within the eight that differ.
inline ColumnSpan changed_columns(const std::uint8_t* now, const std::uint8_t* before, int width)
{
    if (width <= 0)
        return ColumnSpan {};
    const auto words_differ = [&](int at) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, now + at, sizeof a);
        std::memcpy(&b, before + at, sizeof b);
        return a != b;
    };
    constexpr int word = 8;
    int first = 0;
    while (first + word <= width && !words_differ(first))
        first += word;
    while (first < width && now[first] == before[first])
        ++first;
    if (first == width)
        return ColumnSpan {};
    // A difference is known at first: the search from the right stops there.
    int last = width - 1;
    while (last - word + 1 > first && !words_differ(last - word + 1))
        last -= word;
    while (now[last] == before[last])
        --last;
    return ColumnSpan { first, last };
}

// Keeps its own copy of the picture shown last (pixels of one byte, row by
// row) and tells, given the next picture, what differs from it.
class ShownPicture {
public:
    // Whether a picture of this size is kept.
    bool holds(int width, int height) const { return width == m_width && height == m_height && !m_pixels.empty(); }
    // Picture is shown whole: the copy becomes it.
    void show_all(const std::uint8_t* picture, int width, int height);
    // Forgets the copy: nothing is shown.
    void clear();

    // The changed columns of row y of picture, of the kept size.
    ColumnSpan changed_in_row(const std::uint8_t* picture, int y) const
    {
        return changed_columns(row_of(picture, y), row_of(m_pixels.data(), y), m_width);
    }
    // Compares the rows of picture with the copy: rows() gives the changed
    // columns of each; returns the rectangle that holds every change, empty
    // when nothing changed. With look_at, a row it marks 0 is taken as
    // unchanged (rows past its end are compared).
    Rect compare(const std::uint8_t* picture, std::span<const std::uint8_t> look_at = {});
    const std::vector<ColumnSpan>& rows() const { return m_rows; }

    // The rows of area of picture are shown: the copy takes them.
    void show(const std::uint8_t* picture, Rect area);

    const std::uint8_t* pixels() const { return m_pixels.data(); }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    const std::uint8_t* row_of(const std::uint8_t* picture, int y) const
    {
        return picture + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
    }

    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_pixels;
    std::vector<ColumnSpan> m_rows;
};

} // namespace ormit::platform
