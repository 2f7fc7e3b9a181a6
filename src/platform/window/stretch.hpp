#pragma once
// Where the picture goes in a window and how it looks there: the rectangle
// it takes at the display's shape, its dots stretched sharply to that size,
// and the picture as seen for screenshots. Every mode fills the same display
// area, as on the monitor.

#include "platform/backend.hpp"
#include "platform/changes.hpp"
#include "platform/frame.hpp"
#include "platform/rect.hpp"

#include <cstdint>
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
    // Draws picture at width x height (0xAARRGGBB pixels, row by row);
    // returns the rectangle that changed, empty when nothing did.
    Rect update(const Picture& picture, int width, int height);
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
    void reset(const Picture& picture, int width, int height);
    // Marks the dots of picture that differ from the one drawn; false when none do.
    bool find_changes(const Picture& picture);
    // The changed dots that shown row y depends on.
    Span changed_dots_under(int y) const;
    Rect draw_changes();
    void draw(int y, int x0, int x1);

    Axis m_columns;
    Axis m_rows;
    Picture m_picture;
    std::vector<std::uint32_t> m_colours;
    std::vector<std::uint32_t> m_pixels;
    std::vector<Span> m_changed; // one a row of dots
    int m_width = 0;
    int m_height = 0;
};

// The picture stretched to width x height, each pixel taking the colour of
// the dot under its centre.
Picture stretched_picture(const Picture& picture, int width, int height);

} // namespace ormit::platform
