// Flood fill against memset of the screen bytes it paints. Each pass fills
// with the colour the previous pass did not use, so every pass repaints the
// whole area.

#include "draw/fill.hpp"

#include "support/fake_platform.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

namespace {

using ormit::Screen;
using ormit::testing::GraphicsFixture;

constexpr ormit::ColourIndex border = 3;

void full_screen_fill(benchmark::State& state)
{
    GraphicsFixture f;
    ormit::ColourIndex fill = 1;
    for (auto _ : state) {
        fill = fill == 1 ? 2 : 1;
        benchmark::DoNotOptimize(ormit::fill_area(f.screen, 160, 100, fill, border));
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

// A square of side n inside a border box, filled from its centre.
void square_fill(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    GraphicsFixture f;
    const int x0 = 1;
    const int y0 = 1;
    f.screen.fill_span(y0 - 1, x0 - 1, x0 + side, border);
    f.screen.fill_span(y0 + side, x0 - 1, x0 + side, border);
    for (int y = y0; y < y0 + side; ++y) {
        f.screen.plot_pixel(x0 - 1, y, border);
        f.screen.plot_pixel(x0 + side, y, border);
    }
    ormit::ColourIndex fill = 1;
    for (auto _ : state) {
        fill = fill == 1 ? 2 : 1;
        benchmark::DoNotOptimize(ormit::fill_area(f.screen, x0 + side / 2, y0 + side / 2, fill, border));
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(static_cast<std::int64_t>(side) * side);
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(square_fill)->RangeMultiplier(2)->Range(8, 128)->Arg(198)->Complexity(benchmark::oN);

} // namespace
