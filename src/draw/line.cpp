// draw_line converts its points (they become the GraphicsCursor at once),
// then hands every straight piece -- a line, the four edges of a box, the
// rows of a filled box -- to clip_line and trace_line. clip_line works on
// 32-bit floats only when an endpoint is off the screen; trace_line works on
// integers only and writes a solid horizontal run a byte at a time.

#include "draw/line.hpp"

#include "screen/numbers.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>

namespace ormit {

namespace {

// Outcode bits of a point against the screen rectangle.
constexpr int left_of_screen = 1;
constexpr int right_of_screen = 2;
constexpr int above_screen = 4;
constexpr int below_screen = 8;

constexpr float left_edge = 0.0F;
constexpr float right_edge = static_cast<float>(screen_width - 1);
constexpr float top_edge = 0.0F;
constexpr float bottom_edge = static_cast<float>(screen_height - 1);

int outcode(float x, float y)
{
    int code = 0;
    if (x < left_edge)
        code |= left_of_screen;
    else if (x > right_edge)
        code |= right_of_screen;
    if (y < top_edge)
        code |= above_screen;
    else if (y > bottom_edge)
        code |= below_screen;
    return code;
}

// A moved endpoint lands exactly on a boundary, so each end reaches the
// screen in at most two moves. Float rounding can leave the moved end of a
// line that meets the screen only at a corner pixel a hair outside that
// corner, at the corner's x; the line then counts as vertical as its ends
// stand, and its y is brought onto the screen. The bound only guards against
// a cycle that no line reaching the screen runs into.
constexpr int max_clip_moves = 16;

// The style pattern, read from bit 15 and rotating, one bit per position.
class StylePen {
public:
    explicit StylePen(std::uint16_t style)
        : m_style(style)
    {
    }
    bool next()
    {
        const bool on = (m_style & 0x8000U) != 0;
        m_style = std::rotl(m_style, 1);
        return on;
    }

private:
    std::uint16_t m_style;
};

void clip_and_trace(Screen& screen, int x1, int y1, int x2, int y2, ColourIndex colour, std::uint16_t style)
{
    const ClippedLine clipped = clip_line(x1, y1, x2, y2);
    if (clipped.visible)
        trace_line(screen, clipped.x1, clipped.y1, clipped.x2, clipped.y2, colour, style);
}

void draw_box(Screen& screen, ScreenPoint p1, ScreenPoint p2, ColourIndex colour, std::uint16_t style)
{
    // Each edge with its x values and, separately, its y values ascending.
    const auto edge = [&](int xa, int ya, int xb, int yb) {
        clip_and_trace(screen, std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb), colour, style);
    };
    edge(p1.x, p1.y, p2.x, p1.y);
    edge(p2.x, p1.y, p2.x, p2.y);
    edge(p1.x, p2.y, p2.x, p2.y);
    edge(p1.x, p1.y, p1.x, p2.y);
}

void draw_filled_box(Screen& screen, ScreenPoint p1, ScreenPoint p2, ColourIndex colour, std::uint16_t style)
{
    const int left = std::max<int>(std::min(p1.x, p2.x), 0);
    const int right = std::min<int>(std::max(p1.x, p2.x), screen_width - 1);
    const int top = std::max<int>(std::min(p1.y, p2.y), 0);
    const int bottom = std::min<int>(std::max(p1.y, p2.y), screen_height - 1);
    if (left > right || top > bottom)
        return;
    if (style == solid_style) {
        // The same pixels as row after row of solid runs.
        screen.fill_rect(left, top, right, bottom, colour);
        return;
    }
    // Every row starts the style afresh.
    for (int row = top; row <= bottom; ++row)
        trace_line(screen, left, row, right, row, colour, style);
}

} // namespace

void draw_line(Screen& screen, std::optional<PointArg> start, PointArg end, OptionalInt colour,
    std::optional<std::uint16_t> style, LineKind kind)
{
    screen.require_graphics();
    const ScreenPoint p1 = start ? screen.convert_point(start->x, start->y, start->relative) : screen.graphics_cursor();
    // The end point is converted after the start, so a relative end is
    // relative to the start; it stays the GraphicsCursor whatever is drawn.
    const ScreenPoint p2 = screen.convert_point(end.x, end.y, end.relative);
    const ColourIndex c = colour ? colour_from(*colour) : ColourIndex { 3 };
    const std::uint16_t s = style.value_or(solid_style);

    switch (kind) {
    case LineKind::Line: clip_and_trace(screen, p1.x, p1.y, p2.x, p2.y, c, s); break;
    case LineKind::Box: draw_box(screen, p1, p2, c, s); break;
    case LineKind::FilledBox: draw_filled_box(screen, p1, p2, c, s); break;
    }
}

ClippedLine clip_line(int x1, int y1, int x2, int y2)
{
    if (Screen::point_on_screen(x1, y1) && Screen::point_on_screen(x2, y2))
        return ClippedLine { true, x1, y1, x2, y2 };

    auto fx1 = static_cast<float>(x1);
    auto fy1 = static_cast<float>(y1);
    auto fx2 = static_cast<float>(x2);
    auto fy2 = static_cast<float>(y2);
    // Slope and intercept of the line as it came in; a vertical line has none.
    float slope = 0.0F;
    float intercept = 0.0F;
    if (x1 != x2) {
        slope = static_cast<float>((static_cast<double>(fy2) - fy1) / (static_cast<double>(fx2) - fx1));
        intercept = static_cast<float>(static_cast<double>(fy1) - static_cast<double>(fx1) * slope);
    }
    const auto y_at = [&](float x) { return static_cast<float>(static_cast<double>(slope) * x + intercept); };
    const auto x_at = [&](float y) { return static_cast<float>((static_cast<double>(y) - intercept) / slope); };

    for (int moves = 0;; ++moves) {
        const int code1 = outcode(fx1, fy1);
        const int code2 = outcode(fx2, fy2);
        if ((code1 | code2) == 0)
            break;
        if ((code1 & code2) != 0 || moves == max_clip_moves)
            return ClippedLine { false, x1, y1, x2, y2 };

        const bool first = code1 != 0;
        const int code = first ? code1 : code2;
        float& x = first ? fx1 : fx2;
        float& y = first ? fy1 : fy2;
        // Vertical as the ends stand now: a line that came in slanted and has
        // been cut to one x is taken as vertical from here on.
        if (fx1 == fx2) {
            y = std::clamp(y, top_edge, bottom_edge);
        } else if ((code & left_of_screen) != 0) {
            x = left_edge;
            y = y_at(left_edge);
        } else if ((code & right_of_screen) != 0) {
            x = right_edge;
            y = y_at(right_edge);
        } else if ((code & above_screen) != 0) {
            y = top_edge;
            x = x_at(top_edge);
        } else {
            y = bottom_edge;
            x = x_at(bottom_edge);
        }
    }

    // Every value is on the screen now, so each fits an int.
    const auto nearest = [](float value) { return static_cast<int>(round_half_even(static_cast<double>(value))); };
    return ClippedLine { true, nearest(fx1), nearest(fy1), nearest(fx2), nearest(fy2) };
}

void trace_line(Screen& screen, int x1, int y1, int x2, int y2, ColourIndex colour, std::uint16_t style)
{
    assert(Screen::point_on_screen(x1, y1) && Screen::point_on_screen(x2, y2));
    // The start is the endpoint with the smaller x; of a vertical line, the second.
    const bool first_starts = x1 < x2;
    const int xs = first_starts ? x1 : x2;
    const int ys = first_starts ? y1 : y2;
    const int xe = first_starts ? x2 : x1;
    const int ye = first_starts ? y2 : y1;

    if (ys == ye && style == solid_style) {
        screen.fill_span(ys, xs, xe, colour);
        return;
    }

    const int dx = xe - xs;
    const int dy = std::abs(ye - ys);
    const int sy = ye > ys ? 1 : -1;
    StylePen pen(style);
    const auto plot = [&](int x, int y) {
        if (pen.next())
            screen.plot_pixel(x, y, colour);
    };

    int x = xs;
    int y = ys;
    plot(x, y);
    if (dx >= dy) {
        // x is the major direction; a tie (e = 0) steps diagonally.
        int e = 2 * dy - dx;
        for (int i = 0; i < dx; ++i) {
            if (e >= 0) {
                y += sy;
                e += 2 * dy - 2 * dx;
            } else {
                e += 2 * dy;
            }
            ++x;
            plot(x, y);
        }
    } else {
        int e = 2 * dx - dy;
        for (int i = 0; i < dy; ++i) {
            if (e >= 0) {
                ++x;
                e += 2 * dx - 2 * dy;
            } else {
                e += 2 * dx;
            }
            y += sy;
            plot(x, y);
        }
    }
}

} // namespace ormit
