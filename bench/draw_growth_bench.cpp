// How the cost of lines, solid runs and ellipses grows with their size (each
// must come out linear), and a full-screen filled box beside memset of the
// 16,000 screen bytes.

#include "draw/ellipse.hpp"
#include "draw/line.hpp"

#include "support/fake_machine.hpp"

#include <benchmark/benchmark.h>

#include <cstring>

namespace ormit {
namespace {

using testing::GraphicsFixture;

// Slope follows the screen diagonal, so x is the longer axis and a line of n columns sets n
// pixels; that n is both the item count and the size the linear fit uses.
void line_of_length(benchmark::State& state)
{
    GraphicsFixture f;
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Integer division rounds the end row down: n = 8 ends at (7, 4), and n = 320 ends exactly
        // in the corner (319, 199). A larger n would leave the screen.
        trace_line(f.screen, 0, 0, n - 1, (n - 1) * 199 / 319, 3, solid_style);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}
BENCHMARK(line_of_length)->RangeMultiplier(2)->Range(8, 320)->Complexity(benchmark::oN);

void solid_run_of_length(benchmark::State& state)
{
    GraphicsFixture f;
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        trace_line(f.screen, 0, 100, n - 1, 100, 2, solid_style);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}
BENCHMARK(solid_run_of_length)->RangeMultiplier(2)->Range(8, 320)->Complexity(benchmark::oN);

// The corners lie about 189 pixels from the centre, so circles of radius 256 and up pass wholly
// outside the screen and the larger sizes time points that are walked but not shown.
void ellipse_of_radius(benchmark::State& state)
{
    GraphicsFixture f;
    const auto radius = static_cast<SingleReal>(state.range(0));
    for (auto _ : state) {
        draw_circle(f.screen, at(160, 100), radius, 1, {}, {}, 1.0F);
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ellipse_of_radius)->RangeMultiplier(2)->Range(8, 4096)->Complexity(benchmark::oN);

void full_screen_filled_box(benchmark::State& state)
{
    GraphicsFixture f;
    for (auto _ : state) {
        draw_line(f.screen, at(0, 0), at(319, 199), 2, {}, LineKind::FilledBox);
        benchmark::ClobberMemory();
    }
    // Both rates are set: 64,000 pixels per pass, and the 16,000 bytes holding them at four pixels
    // a byte, which memset_screen_bytes reports too.
    state.SetItemsProcessed(state.iterations() * screen_width * screen_height);
    state.SetBytesProcessed(state.iterations() * screen_bytes);
}
BENCHMARK(full_screen_filled_box);

void memset_screen_bytes(benchmark::State& state)
{
    std::array<std::uint8_t, screen_bytes> bytes {};
    for (auto _ : state) {
        // Lets the array's address escape; otherwise the compiler could drop the memset, as
        // nothing reads the bytes.
        benchmark::DoNotOptimize(bytes.data());
        std::memset(bytes.data(), 0xAA, bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * screen_bytes);
}
BENCHMARK(memset_screen_bytes);

} // namespace
} // namespace ormit
