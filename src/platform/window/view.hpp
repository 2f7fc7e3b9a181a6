#pragma once
// Where the screen goes in a window and how it looks there: the shape of
// the display, the rectangle the picture takes, the text cursor, and the
// picture as seen for screenshots.

#include "platform/picture.hpp"

namespace ormit::platform {

// 4:3: the original monitor, on which the four-colour picture's pixels are
// taller than wide. Square: 8:5, each pixel of the four-colour picture square.
// Every mode fills the same display area, as on the monitor.
enum class DisplayShape { FourThree, Square };

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(Rect, Rect) = default;
};

// The largest rectangle of the display's shape inside width x height,
// centred; at least one pixel each way.
Rect picture_rect(int width, int height, DisplayShape shape);

// picture_of, the four-colour picture decoded a byte at a time.
Picture shown_picture(const Screen& screen);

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
    static Axis axis(int dots, int shown);
    void draw(int y, int x0, int x1);

    Axis m_columns;
    Axis m_rows;
    Picture m_picture;
    std::vector<std::uint32_t> m_colours;
    std::vector<std::uint32_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
};

// The cursor of the text modes blinks: on, then off, for this long each.
constexpr int cursor_blink_ms = 267;

// The cursor of the text modes as it is to be drawn: an underline over the
// cell's two bottom lines, in the cell's foreground colour.
struct CursorMark {
    bool shown = false;
    int row = 1;
    int column = 1;
    std::uint8_t colour = 7;
    friend constexpr bool operator==(CursorMark, CursorMark) = default;
};

CursorMark cursor_mark_of(const Screen& screen);
void draw_cursor(Picture& picture, const CursorMark& mark);

// The picture stretched to width x height, each pixel taking the colour of
// the dot under its centre.
Picture stretched_picture(const Picture& picture, int width, int height);

} // namespace ormit::platform
