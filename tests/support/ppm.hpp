#pragma once
// The graphics screen as a PPM picture, for a person to look at when a test
// that compares pictures fails; no library needed.

#include "platform/palette.hpp"
#include "screen/screen.hpp"

#include <fstream>
#include <string>

namespace ormit::testing {

inline void write_ppm(const std::string& path, const Screen& screen)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << screen_width << ' ' << screen_height << "\n255\n";
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const platform::Rgb rgb
                = platform::adapter_palette[static_cast<std::size_t>(screen.shown_colour(screen.read_pixel(x, y)))];
            out << static_cast<char>(rgb.r) << static_cast<char>(rgb.g) << static_cast<char>(rgb.b);
        }
    }
}

} // namespace ormit::testing
