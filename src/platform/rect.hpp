#pragma once
// A rectangle of pixels: its top left corner and its size.

namespace ormit::platform {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // One past the last column and row.
    constexpr int right() const { return x + width; }
    constexpr int bottom() const { return y + height; }
    constexpr bool empty() const { return width <= 0 || height <= 0; }
    friend constexpr bool operator==(Rect, Rect) = default;
};

// The rectangle from left, top to one before right, bottom.
constexpr Rect rect_between(int left, int top, int right, int bottom)
{
    return Rect { left, top, right - left, bottom - top };
}

} // namespace ormit::platform
