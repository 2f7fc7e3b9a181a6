#pragma once
// The fill rules taken one pixel at a time, step by step: the reference that
// the word-wise fill is checked against, by the tests and the fuzz targets.

#include "screen/screen.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ormit::testing {

// Returns true when seeds had to be dropped, as fill_area does. When given,
// `bytes_charged` receives the work a byte-wise fill charges: the screen
// bytes each painted run touches.
inline bool reference_fill(Screen& screen, int sx, int sy, ColourIndex f, ColourIndex b, std::size_t capacity,
    std::uint64_t* bytes_charged = nullptr)
{
    if (bytes_charged != nullptr)
        *bytes_charged = 0;
    if (screen.read_pixel(sx, sy) == b)
        return false;
    struct Seed {
        int x;
        int y;
    };
    std::vector<Seed> stack { { sx, sy } };
    bool overflow = false;
    int p_row = sy;
    int p_first = 0;
    int p_last = 319;
    while (!stack.empty()) {
        const Seed seed = stack.back();
        stack.pop_back();
        const int y0 = seed.y;
        int last = seed.x - 1;
        int first = seed.x;
        if (screen.read_pixel(seed.x, y0) != b) {
            for (int x = seed.x;; ++x) {
                if (screen.read_pixel(x, y0) == b) {
                    last = x - 1;
                    break;
                }
                screen.plot_pixel(x, y0, f);
                if (x == 319) {
                    last = 319;
                    break;
                }
            }
            for (int x = seed.x - 1; x >= 0; --x) {
                if (screen.read_pixel(x, y0) == b)
                    break;
                screen.plot_pixel(x, y0, f);
                first = x;
            }
            if (bytes_charged != nullptr)
                *bytes_charged += static_cast<std::uint64_t>(last / 4 - first / 4 + 1);
        }
        const auto examine = [&](int r) {
            if (r < 0 || r > 199)
                return;
            bool open = false;
            for (int x = first; x <= std::max(first, last); ++x) {
                const ColourIndex c = screen.read_pixel(x, r);
                if (c == b) {
                    open = false;
                } else if (c != f && !open) {
                    open = true;
                    if (stack.size() == capacity) {
                        overflow = true;
                        return;
                    }
                    stack.push_back(Seed { x, r });
                }
            }
        };
        const bool inside = p_first <= first && last <= p_last;
        if (inside && y0 == p_row - 1) {
            examine(y0 - 1);
        } else if (inside && y0 == p_row + 1) {
            examine(y0 + 1);
        } else {
            examine(y0 - 1);
            examine(y0 + 1);
        }
        p_row = y0;
        p_first = first;
        p_last = last;
    }
    return overflow;
}

} // namespace ormit::testing
