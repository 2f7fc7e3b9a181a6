// The recording: one whole cycle run headless at full speed without a
// recorder and with one in each format at scales 1 and 2 (items are cycles;
// the file's size and the minor page faults of a cycle are counters), and
// the cost of a present that repeats the
// screen before.

#include "platform/record/record.hpp"

#include "demo/demo.hpp"
#include "platform/font.hpp"
#include "platform/headless/headless.hpp"
#include "platform/host.hpp"
#include "support/fake_machine.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace ormit::platform {
namespace {

long minor_faults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A watcher that looks at nothing: the Host makes the frames as for any.
class Idle final : public Watcher {};

// Arguments: -1 for nothing watching the run, 0 for an idle watcher (the
// frames made, nothing recorded), else 1 GIF, 2 animated PNG, 3 WebP, 4
// WebM; the scale; 0 for one frame per animation frame, 1 for every screen.
void record_cycle(benchmark::State& state)
{
    static constexpr const char* endings[] = { "", ".gif", ".png", ".webp", ".webm" };
    const bool watched = state.range(0) >= 0;
    const auto format = static_cast<std::size_t>(std::max<std::int64_t>(0, state.range(0)));
    const std::string path = (std::filesystem::temp_directory_path()
        / ("ormit-bench-" + std::to_string(::getpid()) + endings[format == 0 ? 1 : format]))
                                 .string();
    if (format != 0 && !can_record(*record_format_of(path))) {
        state.SkipWithError("this build does not write the format");
        return;
    }
    const RecordSettings settings { static_cast<int>(state.range(1)), RecordAspect::Square,
        state.range(2) != 0 ? RecordFrames::Screen : RecordFrames::Frames };
    const long faults_before = minor_faults();
    for (auto _ : state) {
        HeadlessFrontend frontend;
        Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r') });
        std::optional<Recorder> recorder;
        Idle idle;
        if (format != 0) {
            recorder.emplace(path, settings);
            host.watch(*recorder);
        } else if (watched) {
            host.watch(idle);
        }
        Screen screen(host);
        demo::Demo demo(screen);
        benchmark::DoNotOptimize(demo.run());
    }
    state.counters["minor_faults"]
        = benchmark::Counter(static_cast<double>(minor_faults() - faults_before), benchmark::Counter::kAvgIterations);
    if (format != 0) {
        state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
        std::filesystem::remove(path);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(record_cycle)
    ->ArgNames({ "format", "scale", "screen" })
    ->Args({ -1, 1, 0 })
    ->Args({ 0, 1, 0 })
    ->Args({ 1, 1, 0 })
    ->Args({ 1, 2, 0 })
    ->Args({ 1, 1, 1 })
    ->Args({ 1, 2, 1 })
    ->Args({ 2, 1, 0 })
    ->Args({ 2, 2, 0 })
    ->Args({ 3, 1, 0 })
    ->Args({ 3, 2, 0 })
    ->ArgsProduct({ { 1, 2, 3 }, { 3, 4, 5 }, { 0 } })
    ->Args({ 4, 1, 0 })
    ->Args({ 4, 2, 0 })
    ->Unit(benchmark::kMillisecond);

void present_unchanged(benchmark::State& state)
{
    testing::GraphicsFixture f;
    FrameBuilder frames(cp866_font());
    Recorder recorder("unused.gif", RecordSettings { 1, RecordAspect::Square, RecordFrames::Screen });
    EmulatedUs at = 0;
    for (auto _ : state)
        recorder.presented(frames.update(f.screen), at += 16667);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(present_unchanged);

} // namespace
} // namespace ormit::platform
