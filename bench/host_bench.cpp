// The real program's frame: one whole cycle with Return alone run through the
// Host and the headless back end at full speed. Its time over the cycle's 202
// frames is the real frame, to compare with the frame's drawing work alone
// (BM_OneFramesWork in demo_bench).

#include "demo/demo.hpp"
#include "platform/headless/headless.hpp"
#include "platform/host.hpp"
#include "platform/signals.hpp"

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

// The headless back end that ends the program at its first look once the
// still picture is finished (the first pause begun). It takes the ending
// signals as the headless back end does, so that the two runs set up alike.
class StillOnly final : public Frontend {
public:
    void set_host(const Host& host) { m_host = &host; }
    StartupDisplay startup_display() const override
    {
        return StartupDisplay { AdapterMode::Text80, TextCursor { 1, 1 } };
    }
    bool shows_frames() const override { return false; }
    void present(const Frame&) override {}
    Input pump(KeyQueue&, Wait, const Frame&) override
    {
        return m_host != nullptr && m_host->pauses_begun() > 0 ? Input::Stop : Input::Closed;
    }
    void give_back(const Frame&) override {}

private:
    EndingSignals m_signals;
    const Host* m_host = nullptr;
};

// The cycle's start through the Host: the prompt and the still picture,
// which BM_CycleThroughTheHost holds beside its frames.
void BM_StillPictureThroughTheHost(benchmark::State& state)
{
    for (auto _ : state) {
        StillOnly frontend;
        Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r') });
        frontend.set_host(host);
        Screen screen(host);
        demo::Demo demo(screen);
        benchmark::DoNotOptimize(demo.run());
        if (host.pauses_begun() != 1) {
            state.SkipWithError("the still picture was not finished alone");
            break;
        }
    }
}
BENCHMARK(BM_StillPictureThroughTheHost)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ormit::platform
