// The GIF recording: one whole cycle run headless at full speed with and
// without a recorder (items are cycles; the recording's size is a counter),
// and the cost of a present that repeats the screen before.

#include "platform/record/record.hpp"

#include "demo/demo.hpp"
#include "platform/font.hpp"
#include "platform/headless/headless.hpp"
#include "platform/host.hpp"
#include "support/fake_machine.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace ormit::platform {
namespace {

void record_cycle(benchmark::State& state)
{
    const bool recording = state.range(0) != 0;
    const int scale = static_cast<int>(state.range(1));
    const std::string path
        = (std::filesystem::temp_directory_path() / ("ormit-bench-" + std::to_string(::getpid()) + ".gif")).string();
    for (auto _ : state) {
        HeadlessFrontend frontend;
        Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r') });
        GifRecorder recorder(path, scale);
        if (recording)
            host.watch(recorder);
        Screen screen(host);
        demo::Demo demo(screen);
        benchmark::DoNotOptimize(demo.run());
    }
    if (recording)
        state.counters["gif_bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(record_cycle)->Args({ 0, 1 })->Args({ 1, 1 })->Args({ 1, 2 })->Unit(benchmark::kMillisecond);

void present_unchanged(benchmark::State& state)
{
    testing::GraphicsFixture f;
    FrameBuilder frames(cp866_font());
    GifRecorder recorder("unused.gif", 1);
    EmulatedUs at = 0;
    for (auto _ : state)
        recorder.presented(frames.update(f.screen), at += 16667);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(present_unchanged);

} // namespace
} // namespace ormit::platform
