#pragma once
// Where the picture goes in a window and how it looks there: the rectangle
// it takes at the display's shape, its dots stretched sharply to that size,
// and the picture as seen for screenshots. Every mode fills the same display
// area, as on the monitor.

#include "platform/backend.hpp"
#include "platform/changes.hpp"
#include "platform/frame.hpp"
#include "platform/rect.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ormit::platform {

// The largest rectangle of the display's shape inside width x height,
// centred; at least one pixel each way. Whole: the largest whole multiple of
// 320 x 240 (320 x 200 square) inside it, where one fits.
Rect picture_rect(int width, int height, DisplayShape shape, ScaleMode mode = ScaleMode::Sharp);

// The whole factor by which a picture is enlarged before the smooth stretch
// to shown pixels: the largest that fits, at least 1.
constexpr int whole_factor(int shown, int dots) { return shown / dots > 1 ? shown / dots : 1; }

// The picture as shown: each dot enlarged by the whole factors that fit, then
// stretched smoothly (bilinear) to the exact size, so only the edges of the
// dots are blended and the picture stays sharp at any size. Only the pixels
// that depend on changed dots are drawn again.
class SharpStretch {
public:
    // Pixels kept elsewhere, such as a window's: the first of width x
    // height, and how many pixels on the next row starts.
    struct Target {
        std::uint32_t* first = nullptr;
        std::ptrdiff_t stride = 0;
        friend bool operator==(const Target&, const Target&) = default;
    };
    // Draws picture at width x height (0xAARRGGBB pixels, row by row), into
    // the stretch's own pixels or into target; returns the rectangle that
    // changed, empty when nothing did. Everything is drawn again when asked
    // (the target lost what was drawn), at a new size or palette, and into
    // a target other than the last.
    Rect update(const Picture& picture, int width, int height, std::optional<Target> target = {}, bool again = false);
    // The areas drawn by the last update, together the pixels that changed:
    // a few rectangles, each of rows next to each other whose changes overlap,
    // so that far-apart changes are not sent with all that lies between.
    const std::vector<Rect>& changed_areas() const { return m_areas; }
    // The stretch's own pixels, unless it draws into a target.
    const std::vector<std::uint32_t>& pixels() const { return m_pixels; }

private:
    // An output column or row: the two dots it lies between and the weight
    // of the second, 0..256.
    struct Tap {
        int first = 0;
        int second = 0;
        int weight = 0;
    };
    // The taps of an axis, and for each dot the first and last output
    // pixel that it touches.
    struct Axis {
        std::vector<Tap> taps;
        std::vector<int> first_touching;
        std::vector<int> last_touching;
    };
    // The changed dots of a row: first and last, or first > last when none.
    struct Span {
        int first = 0;
        int last = -1;
    };
    // The tap of shown pixel number pixel of an axis of dots.
    static Tap tap(int pixel, int dots, int shown);
    static Axis axis(int dots, int shown);
    // Everything is drawn again at a new size or palette.
    void reset(const Picture& picture, int width, int height, std::optional<Target> target);
    // Marks the dots of picture that differ from the one drawn; false when none do.
    bool find_changes(const Picture& picture);
    // The changed dots that shown row y depends on.
    Span changed_dots_under(int y) const;
    Rect draw_changes();
    void draw(int y, int x0, int x1);
    // Every pair of colours mixed at weight, the upper one's number times
    // the palette's size plus the lower's; made when first needed.
    const std::vector<std::uint32_t>& mixes_at(int weight);
    // Adds the pixels x0..x1 of row y to the changed areas.
    void add_to_areas(int y, int x0, int x1);

    Axis m_columns;
    Axis m_rows;
    Picture m_picture;
    std::vector<std::uint32_t> m_colours;
    std::vector<std::vector<std::uint32_t>> m_mixes; // by weight
    bool m_columns_whole = false; // every column one dot's colour
    std::vector<std::uint32_t> m_pixels;
    std::optional<Target> m_target;
    std::vector<Span> m_changed; // one a row of dots
    std::vector<Rect> m_areas;
    int m_width = 0;
    int m_height = 0;
};

// The picture stretched to width x height, each pixel taking the colour of
// the dot under its centre.
Picture stretched_picture(const Picture& picture, int width, int height);

} // namespace ormit::platform
