#pragma once
// Everything of the screen that shows, as bytes: two screens that show the
// same have the same state. Cheaper to compare than their pictures, so a
// back end or a recording can skip a present that repeats the one before.

#include "screen/screen.hpp"

#include <cstdint>
#include <vector>

namespace ormit::platform {

inline void screen_state(const Screen& screen, std::vector<std::uint8_t>& out)
{
    out.clear();
    out.push_back(screen.is_graphics() ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(screen.text_columns()));
    if (screen.is_graphics()) {
        for (ColourIndex index = 0; index < 4; ++index)
            out.push_back(static_cast<std::uint8_t>(screen.shown_colour(index)));
        out.insert(out.end(), screen.bytes().begin(), screen.bytes().end());
        return;
    }
    for (int row = 1; row <= text_rows; ++row) {
        for (int column = 1; column <= screen.text_columns(); ++column) {
            out.push_back(screen.cell(row, column).code);
            out.push_back(screen.cell(row, column).attribute);
        }
    }
}

} // namespace ormit::platform
