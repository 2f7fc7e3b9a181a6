#pragma once
// The lit pixels of a screen as a sorted list, so that a test can compare a
// drawing with the exact pixels it expects and print the difference.

#include "screen/screen.hpp"

#include <algorithm>
#include <ostream>
#include <vector>

namespace ormit::testing {

struct Pixel {
    int x = 0;
    int y = 0;
    friend constexpr auto operator<=>(const Pixel&, const Pixel&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Pixel& p)
    {
        return out << '(' << p.x << ',' << p.y << ')';
    }
};

using Pixels = std::vector<Pixel>;

// Every pixel whose value is not 0, row by row.
inline Pixels lit_pixels(const Screen& screen)
{
    Pixels lit;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (screen.read_pixel(x, y) != 0)
                lit.push_back(Pixel { x, y });
    return lit;
}

// The same points sorted as lit_pixels gives them.
inline Pixels sorted(Pixels pixels)
{
    std::sort(pixels.begin(), pixels.end(), [](Pixel a, Pixel b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    return pixels;
}

// Offsets from a centre turned into screen pixels.
inline Pixels around(int xc, int yc, const Pixels& offsets)
{
    Pixels pixels;
    for (const Pixel p : offsets)
        pixels.push_back(Pixel { xc + p.x, yc + p.y });
    return sorted(pixels);
}

} // namespace ormit::testing
