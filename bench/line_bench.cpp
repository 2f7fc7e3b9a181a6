// Lines, boxes and the clipper on a graphics screen; items are pixels set.

#include "draw/line.hpp"

#include "support/fake_machine.hpp"

#include <benchmark/benchmark.h>

namespace ormit {
namespace {

using testing::GraphicsFixture;

// Corner to corner, x is the longer axis: 320 steps. Style 0xF0F0 alternates four set and four
// clear bits, while 0xFFFF has no gaps.
void trace_diagonal(benchmark::State& state)
{
    GraphicsFixture f;
    const auto style = static_cast<std::uint16_t>(state.range(0));
    for (auto _ : state) {
        trace_line(f.screen, 0, 0, 319, 199, 3, style);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 320);
}
BENCHMARK(trace_diagonal)->Arg(0xFFFF)->Arg(0xF0F0);

// Columns 1 to 318 start and end inside a byte: three pixels in the first, three in the last and
// 78 whole bytes between, 3 + 78 * 4 + 3 = 318. The run therefore has to keep the neighbouring
// pixel at each end.
void trace_row(benchmark::State& state)
{
    GraphicsFixture f;
    const auto style = static_cast<std::uint16_t>(state.range(0));
    for (auto _ : state) {
        trace_line(f.screen, 1, 50, 318, 50, 2, style);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 318);
}
// 0xFFFF takes the byte-wise run; 0xFFFE the same pixels but one, pixel by pixel.
BENCHMARK(trace_row)->Arg(0xFFFF)->Arg(0xFFFE);

// Both ends stay on the screen, since the mask keeps x within 0 to 255, so this times the case
// with nothing to cut. The changing x stops the compiler from reusing one result.
void clip_on_screen(benchmark::State& state)
{
    int x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(clip_line(x, 10, 300, 190));
        x = (x + 1) & 255;
    }
}
BENCHMARK(clip_on_screen);

// Both ends lie outside, beyond opposite corners, so each must be cut. Switching x between -50 and
// -49 varies the input without changing that case.
void clip_across(benchmark::State& state)
{
    int x = -50;
    for (auto _ : state) {
        benchmark::DoNotOptimize(clip_line(x, -50, 400, 300));
        x = x == -50 ? -49 : -50;
    }
}
BENCHMARK(clip_across);

void draw_clipped_line(benchmark::State& state)
{
    GraphicsFixture f;
    for (auto _ : state) {
        draw_line(f.screen, at(-50, -50), at(400, 300), 1);
        benchmark::ClobberMemory();
    }
    // The line falls 350 rows over 450 columns, so it meets row 0 near x = 14 and row 199 near x =
    // 270: 270 - 14 + 1 = 257 pixels remain.
    state.SetItemsProcessed(state.iterations() * 257);
}
BENCHMARK(draw_clipped_line);

void draw_box_outline(benchmark::State& state)
{
    GraphicsFixture f;
    for (auto _ : state) {
        draw_line(f.screen, at(10, 10), at(309, 189), 1, {}, LineKind::Box);
        benchmark::ClobberMemory();
    }
    // Columns 10 to 309 make 300 and rows 10 to 189 make 180. The sum takes four whole sides, 960,
    // with each corner belonging to two of them.
    state.SetItemsProcessed(state.iterations() * 2 * (300 + 180));
}
BENCHMARK(draw_box_outline);

void draw_filled_screen(benchmark::State& state)
{
    GraphicsFixture f;
    const auto style = static_cast<std::uint16_t>(state.range(0));
    for (auto _ : state) {
        // The box overhangs all four edges, so it must be cut to the screen before filling; the
        // item count is the 320 x 200 pixels left.
        draw_line(f.screen, at(-5, -5), at(330, 210), 2, style, LineKind::FilledBox);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * screen_width * screen_height);
}
BENCHMARK(draw_filled_screen)->Arg(0xFFFF)->Arg(0xAAAA);

void draw_scene_lines(benchmark::State& state)
{
    // The ground, the hill's outline and the box under the disc.
    GraphicsFixture f;
    for (auto _ : state) {
        draw_line(f.screen, at(124, 120), at(138, 126), 2, {}, LineKind::FilledBox);
        // The end at x = 320 is one past the last column, making this the only call in the scene
        // with a point off the screen.
        draw_line(f.screen, at(0, 190), at(320, 190), 1);
        draw_line(f.screen, at(0, 190), at(27, 158), 1);
        draw_line(f.screen, at(56, 191), at(35, 151), 1);
        draw_line(f.screen, at(29, 162), at(27, 158), 1);
        draw_line(f.screen, at(29, 162), at(35, 151), 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(draw_scene_lines);

} // namespace
} // namespace ormit
