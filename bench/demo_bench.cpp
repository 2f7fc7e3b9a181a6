// One whole cycle of the demonstration at full speed, without output, and one
// frame's work, each beside memcpy of the bytes a frame moves.

#include "demo/demo.hpp"
#include "screen/console.hpp"
#include "support/fake_machine.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

namespace {

using namespace ormit;

// The blank block, the hill, two logos and fourteen glyphs of two bytes on eight lines.
constexpr std::size_t frame_bytes = 12 * 30 + 15 * 42 + 2 * 13 * 22 + 14 * 2 * 8;

void BM_WholeCycle(benchmark::State& state)
{
    for (auto _ : state) {
        testing::FakeMachine machine;
        machine.queue("\r");
        Screen screen(machine);
        demo::Demo demo(screen);
        demo.prompt();
        demo.draw_scene();
        demo.run_frames();
        benchmark::DoNotOptimize(screen.bytes().data());
    }
    state.counters["cycles_per_s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames_per_s"]
        = benchmark::Counter(static_cast<double>(state.iterations()) * 202.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeCycle)->Unit(benchmark::kMillisecond);

void BM_FrameLoop(benchmark::State& state)
{
    testing::FakeMachine machine;
    Screen screen(machine);
    demo::Demo demo(screen);
    machine.queue("\r");
    demo.prompt();
    demo.draw_scene();
    for (auto _ : state) {
        // The frames of one cycle: 202 frames and the start-over test.
        state.PauseTiming();
        machine.queue("\r");
        demo.prompt();
        demo.draw_scene();
        state.ResumeTiming();
        demo.run_frames();
        benchmark::DoNotOptimize(screen.bytes().data());
    }
    state.counters["frames_per_s"]
        = benchmark::Counter(static_cast<double>(state.iterations()) * 202.0, benchmark::Counter::kIsRate);
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 202.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameLoop)->Unit(benchmark::kMicrosecond);

// The work of one frame after frame 128, when all four blocks move and the
// ticker prints: the placements and the print, without the pause.
void BM_OneFramesWork(benchmark::State& state)
{
    testing::FakeMachine machine;
    Screen screen(machine);
    demo::Demo demo(screen);
    machine.queue("\r");
    demo.prompt();
    demo.draw_scene();
    const TextString window = "608kb/FDD:2x1.";
    SingleReal frame = 130.0F;
    for (auto _ : state) {
        put_block(screen, frame, 1, demo.blank_block(), PutAction::Or);
        put_block(screen, frame, 150, demo.hill_block(), PutAction::Replace);
        put_block(screen, frame - 28.0F, 1, demo.logo_block(), PutAction::Replace);
        put_block(screen, frame - 128.0F, 21, demo.logo_block(), PutAction::Replace);
        locate(screen, 11, 11);
        print_text(screen, window);
        new_line(screen);
        frame = frame >= 262.0F ? 130.0F : frame + 1.0F;
        benchmark::DoNotOptimize(screen.bytes().data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_bytes));
}
BENCHMARK(BM_OneFramesWork);

void BM_MemcpyOfAFramesBytes(benchmark::State& state)
{
    std::array<std::uint8_t, frame_bytes> from {};
    std::array<std::uint8_t, frame_bytes> to {};
    benchmark::DoNotOptimize(to.data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(from.data());
        std::memcpy(to.data(), from.data(), frame_bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_bytes));
}
BENCHMARK(BM_MemcpyOfAFramesBytes);

} // namespace
