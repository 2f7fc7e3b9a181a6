#pragma once
// Lines and boxes. Every straight line of the system is cut to the screen by
// clip_line and rasterised by trace_line.

#include "draw/point.hpp"
#include "screen/screen.hpp"

#include <cstdint>
#include <optional>

namespace ormit {

enum class LineKind : std::uint8_t { Line, Box, FilledBox };

constexpr std::uint16_t solid_style = 0xFFFF;

// start omitted: the GraphicsCursor. colour omitted: 3. style omitted: solid.
void draw_line(Screen& screen, std::optional<PointArg> start, PointArg end, OptionalInt colour = {},
    std::optional<std::uint16_t> style = {}, LineKind kind = LineKind::Line);

struct ClippedLine {
    bool visible = false;
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    friend constexpr bool operator==(const ClippedLine&, const ClippedLine&) = default;
};

// Cohen-Sutherland on 32-bit floats; endpoints come back in the order given.
ClippedLine clip_line(int x1, int y1, int x2, int y2);

// Both endpoints on the screen (callers clip).
void trace_line(Screen& screen, int x1, int y1, int x2, int y2, ColourIndex colour, std::uint16_t style);

} // namespace ormit
