// Ellipses and arcs on a graphics screen; items are walked quarter points.

#include "draw/ellipse.hpp"

#include "support/fake_machine.hpp"

#include <benchmark/benchmark.h>

namespace ormit {
namespace {

using testing::GraphicsFixture;

// Five ellipses share one centre and radius while the aspect falls from 0.5 to 0.1. The integer
// counter fixes the number of rings at five, where a repeatedly reduced float could drift past the
// last one.
void draw_disc_rings(benchmark::State& state)
{
    GraphicsFixture f;
    for (auto _ : state) {
        for (int step = 5; step >= 1; --step)
            draw_circle(f.screen, at(130, 83), 80, 2, {}, {}, static_cast<SingleReal>(0.1 * step));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(draw_disc_rings);

// Nine arcs with radii of only 4 to 8, so the set-up of each call weighs more here than in the
// large figures.
void draw_arc_figure(benchmark::State& state)
{
    GraphicsFixture f;
    for (auto _ : state) {
        draw_circle(f.screen, at(100, 10), 6, 3, 1.0F, 4.1F);
        draw_circle(f.screen, at(107, 10), 7, 3, 1.0F, 2.1F);
        draw_circle(f.screen, at(104, 15), 6, 3, 3.0F, 4.3F);
        draw_circle(f.screen, at(114, 10), 7, 3, 1.0F, 2.1F);
        draw_circle(f.screen, at(114, 12), 8, 3, 0.0F, 1.1F);
        // The only arc here whose end angle is smaller than its start.
        draw_circle(f.screen, at(114, 13), 8, 3, 4.6F, 0.0F);
        draw_circle(f.screen, at(107, 15), 8, 3, 3.7F, 5.7F);
        draw_circle(f.screen, at(100, 17), 4, 3, 2.7F, 4.7F);
        // Alone in this figure, this call leaves the colour unset and passes an aspect, one above
        // 1.
        draw_circle(f.screen, at(94, 13), 4, {}, 3.0F, 3.7F, 2.7F);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(draw_arc_figure);

void draw_large_circle(benchmark::State& state)
{
    GraphicsFixture f;
    for (auto _ : state) {
        // Radius 99 about row 100 spans rows 1 to 199, so the circle just fits; 100 would reach
        // row 200, past the last one.
        draw_circle(f.screen, at(160, 100), 99, 3, {}, {}, 1.0F);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(draw_large_circle);

void draw_large_arc(benchmark::State& state)
{
    GraphicsFixture f;
    for (auto _ : state) {
        // Same centre, radius and aspect as draw_large_circle, so the two times show what the
        // angle limits change. Both angles are negative, which no arc of draw_arc_figure has.
        draw_circle(f.screen, at(160, 100), 99, 3, -0.5F, -4.0F, 1.0F);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(draw_large_arc);

void draw_widest_ellipse(benchmark::State& state)
{
    // a = 6553: thousands of points, nearly all off the screen.
    GraphicsFixture f;
    for (auto _ : state) {
        draw_circle(f.screen, at(160, 100), 6553, 3, {}, {}, 0.001F);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(draw_widest_ellipse);

void walk_quarter_callback(benchmark::State& state)
{
    const auto radius = static_cast<std::int16_t>(state.range(0));
    long points = 0;
    for (auto _ : state) {
        ellipse_points(radius, radius, [&](std::int16_t x, std::int16_t y) {
            // Uses the coordinates, so that an inlined callback cannot be reduced to the bare
            // count.
            benchmark::DoNotOptimize(x + y);
            ++points;
        });
    }
    // The callback has already counted across all iterations, so this total is not multiplied by
    // state.iterations().
    state.SetItemsProcessed(points);
}
BENCHMARK(walk_quarter_callback)->Arg(80)->Arg(1000);

} // namespace
} // namespace ormit
