// The real program's frame: one whole cycle with Return alone run through the
// Host and the headless back end at full speed. Its time over the cycle's 202
// frames is the real frame, to compare with the frame's drawing work alone
// (BM_OneFramesWork in demo_bench).

#include "demo/demo.hpp"
#include "platform/headless/headless.hpp"
#include "platform/host.hpp"

#include <benchmark/benchmark.h>

namespace ormit::platform {
namespace {

constexpr int frames_in_a_cycle = 202;

void BM_CycleThroughTheHost(benchmark::State& state)
{
    for (auto _ : state) {
        HeadlessFrontend frontend;
        Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r') });
        Screen screen(host);
        demo::Demo demo(screen);
        benchmark::DoNotOptimize(demo.run());
        if (host.pauses_begun() != frames_in_a_cycle) {
            state.SkipWithError("the cycle did not run its frames");
            break;
        }
    }
    state.counters["frames"] = frames_in_a_cycle;
}
BENCHMARK(BM_CycleThroughTheHost)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ormit::platform
