// The real program's frame: one whole cycle with Return alone run through the
// Host and the headless back end at full speed, timed per frame of the
// animation (the cycle's time over its 202 frames), to compare with the
// frame's drawing work alone (BM_OneFramesWork in demo_bench).

#include "demo/demo.hpp"
#include "platform/headless/headless.hpp"
#include "platform/host.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace ormit::platform {
namespace {

constexpr int frames_in_a_cycle = 202;

void BM_FrameThroughTheHost(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        HeadlessFrontend frontend;
        Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r') });
        Screen screen(host);
        demo::Demo demo(screen);
        benchmark::DoNotOptimize(demo.run());
        if (host.pauses_begun() != frames_in_a_cycle) {
            state.SkipWithError("the cycle did not run its frames");
            break;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / frames_in_a_cycle);
    }
}
BENCHMARK(BM_FrameThroughTheHost)->UseManualTime();

} // namespace
} // namespace ormit::platform
