// Flood fill against memset of the screen bytes it paints. Each pass fills
// with the colour the previous pass did not use, so every pass repaints the
// whole area.

#include "draw/fill.hpp"

#include "support/fake_machine.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>

namespace {

using ormit::Screen;
using ormit::testing::GraphicsFixture;

constexpr ormit::ColourIndex border = 3;

void full_screen_fill(benchmark::State& state)
{
    const auto f = std::make_unique<GraphicsFixture>();
    ormit::ColourIndex fill = 1;
    for (auto _ : state) {
        fill = fill == 1 ? 2 : 1;
        benchmark::DoNotOptimize(ormit::fill_area(f->screen, 160, 100, fill, border));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * ormit::screen_width * ormit::screen_height);
}
BENCHMARK(full_screen_fill);

void memset_screen_bytes(benchmark::State& state)
{
    std::array<std::uint8_t, ormit::screen_bytes> bytes {};
    std::uint8_t value = 0x55;
    for (auto _ : state) {
        value = value == 0x55 ? 0xAA : 0x55;
        std::memset(bytes.data(), value, bytes.size());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * ormit::screen_width * ormit::screen_height);
}
BENCHMARK(memset_screen_bytes);

// A width x height area inside a border box at (0,0), filled from its centre.
void fill_boxed_area(benchmark::State& state, int width, int height)
{
    const auto f = std::make_unique<GraphicsFixture>();
    Screen& screen = f->screen;
    screen.fill_span(0, 0, width + 1, border);
    screen.fill_span(height + 1, 0, width + 1, border);
    for (int y = 1; y <= height; ++y) {
        screen.plot_pixel(0, y, border);
        screen.plot_pixel(width + 1, y, border);
    }
    ormit::ColourIndex fill = 1;
    for (auto _ : state) {
        fill = fill == 1 ? 2 : 1;
        benchmark::DoNotOptimize(ormit::fill_area(screen, 1 + width / 2, 1 + height / 2, fill, border));
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(static_cast<std::int64_t>(width) * height);
    state.SetItemsProcessed(state.iterations() * width * height);
}

// Squares: every row is tested whole, so the time follows the number of
// rows more than the area.
void square_fill(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    fill_boxed_area(state, side, side);
}
BENCHMARK(square_fill)->RangeMultiplier(2)->Range(8, 128)->Arg(198)->Complexity(benchmark::oN);

// Strips of the whole inner width: the area grows with the rows.
void strip_fill(benchmark::State& state)
{
    fill_boxed_area(state, ormit::screen_width - 2, static_cast<int>(state.range(0)));
}
BENCHMARK(strip_fill)->RangeMultiplier(2)->Range(4, 128)->Arg(198)->Complexity(benchmark::oN);

} // namespace
