// The terminal back end over one cycle of the animation at full size
// (320 x 100 cells, every pixel shown): the bytes its updates write beside a
// full redraw of every frame, and the time it takes to turn a frame into
// bytes.

#include "demo/demo.hpp"
#include "platform/host.hpp"
#include "platform/terminal/half_block_renderer.hpp"
#include "platform/terminal/kitty_renderer.hpp"
#ifdef ORMIT_HAS_SIXEL
#include "platform/terminal/sixel_renderer.hpp"
#endif

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using namespace ormit;
using namespace ormit::platform;
using namespace ormit::platform::terminal;

constexpr TerminalSize full_size { 320, 100 };

// Renders every present of the graphics screen as the terminal back end
// does and counts bytes; Return at the first prompt, then no more keys.
class CountingFrontend final : public Frontend, public Watcher {
public:
    explicit CountingFrontend(ColourDepth depth)
        : m_depth(depth)
        , m_renderer(depth)
    {
    }

    StartupDisplay startup_display() const override { return StartupDisplay { AdapterMode::Text80, {} }; }
    void present(const Frame& frame) override
    {
        if (!frame.graphics)
            return;
        m_out.clear();
        m_renderer.draw(frame, full_size, false, m_out);
        if (counting) {
            update_bytes += m_out.size();
            ++presents;
        }
    }
    Input pump(KeyQueue& keys, Wait wait, const Frame&) override
    {
        if (wait == Wait::No)
            return Input::Open;
        if (m_keys_given++ > 0)
            return Input::Closed;
        keys.type(char_key('\r'));
        return Input::Open;
    }
    void give_back(const Frame&) override {}

    void pause_begins(const Frame& frame, long, EmulatedUs) override
    {
        if (!counting)
            return;
        HalfBlockRenderer redraw(m_depth);
        m_out.clear();
        redraw.draw(frame, full_size, true, m_out);
        redraw_bytes += m_out.size();
        ++frames;
        if (frames == 100)
            frame_100 = frame;
        if (frames == 101)
            frame_101 = frame;
    }

    bool counting = false;
    std::size_t update_bytes = 0;
    std::size_t redraw_bytes = 0;
    long presents = 0;
    long frames = 0;
    std::optional<Frame> frame_100;
    std::optional<Frame> frame_101;

private:
    ColourDepth m_depth;
    HalfBlockRenderer m_renderer;
    std::string m_out;
    int m_keys_given = 0;
};

struct CycleFigures {
    CountingFrontend frontend;
    double emulated_s = 0.0;
    explicit CycleFigures(ColourDepth depth)
        : frontend(depth)
    {
        Host host(frontend, PaceSettings { Pacing::Unlimited });
        host.watch(frontend);
        Screen screen(host);
        demo::Demo demo(screen);
        demo.prompt();
        demo.draw_scene();
        frontend.counting = true;
        const EmulatedUs start = host.emulated_us();
        demo.run_frames();
        emulated_s = static_cast<double>(host.emulated_us() - start) / 1.0e6;
        frontend.counting = false;
    }
};

void BM_AnimationBytes(benchmark::State& state)
{
    const auto depth = static_cast<ColourDepth>(state.range(0));
    double update = 0.0;
    double redraw = 0.0;
    double presents = 0.0;
    double frames = 0.0;
    double seconds = 0.0;
    for (auto _ : state) {
        CycleFigures cycle(depth);
        update = static_cast<double>(cycle.frontend.update_bytes);
        redraw = static_cast<double>(cycle.frontend.redraw_bytes);
        presents = static_cast<double>(cycle.frontend.presents);
        frames = static_cast<double>(cycle.frontend.frames);
        seconds = cycle.emulated_s;
    }
    if (frames == 0.0) {
        state.SkipWithError("the demonstration has no animation to measure");
        return;
    }
    state.counters["update_bytes"] = update;
    state.counters["redraw_bytes"] = redraw;
    state.counters["update_percent"] = 100.0 * update / redraw;
    state.counters["frames"] = frames;
    state.counters["presents"] = presents;
    // At the original pace, on the link to the terminal.
    state.counters["update_bytes_per_s"] = seconds > 0.0 ? update / seconds : 0.0;
    state.counters["redraw_bytes_per_frame"] = redraw / frames;
}
BENCHMARK(BM_AnimationBytes)
    ->Arg(static_cast<int>(ColourDepth::TrueColour))
    ->Arg(static_cast<int>(ColourDepth::Palette256))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Two successive frames of the animation, taken once.
struct FramePair {
    std::optional<Frame> first;
    std::optional<Frame> second;
};
const FramePair& frame_pair()
{
    static const FramePair pair = [] {
        CycleFigures cycle(ColourDepth::TrueColour);
        return FramePair { cycle.frontend.frame_100, cycle.frontend.frame_101 };
    }();
    return pair;
}

// One frame of the animation: its picture to cells and the update's bytes.
// (The renderer makes again only the cells that show dots that differ from
// the picture it shows, whichever frames came between: the two frames drawn
// in turn differ by one frame's changes.)
void BM_UpdateOfOneFrame(benchmark::State& state)
{
    const FramePair& pair = frame_pair();
    if (!pair.second) {
        state.SkipWithError("the animation has fewer than 101 frames");
        return;
    }
    HalfBlockRenderer renderer(ColourDepth::TrueColour);
    std::string out;
    renderer.draw(*pair.first, full_size, true, out);
    bool which = false;
    for (auto _ : state) {
        out.clear();
        renderer.draw(which ? *pair.first : *pair.second, full_size, false, out);
        which = !which;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_UpdateOfOneFrame)->Unit(benchmark::kMicrosecond);

// A full redraw of one frame, for comparison.
void BM_FullFrame(benchmark::State& state)
{
    const FramePair& pair = frame_pair();
    if (!pair.first) {
        state.SkipWithError("the animation has fewer than 101 frames");
        return;
    }
    HalfBlockRenderer renderer(ColourDepth::TrueColour);
    std::string out;
    for (auto _ : state) {
        out.clear();
        renderer.draw(*pair.first, full_size, true, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMicrosecond);

// The update of one frame of the animation in pixels, as a terminal of 96 x
// 36 cells of 10 x 20 pixels shows it (960 x 720, scale 3): kitty (0) or
// sixel (1), each changed band enlarged and encoded.
void BM_PixelUpdateOfOneFrame(benchmark::State& state)
{
    const FramePair& pair = frame_pair();
    if (!pair.second) {
        state.SkipWithError("the animation has fewer than 101 frames");
        return;
    }
    std::unique_ptr<PixelRenderer> renderer;
    if (state.range(0) == 0)
        renderer = std::make_unique<KittyRenderer>(ColourDepth::TrueColour, true);
#ifdef ORMIT_HAS_SIXEL
    else
        renderer = std::make_unique<SixelRenderer>(ColourDepth::TrueColour, true);
#endif
    if (!renderer) {
        state.SkipWithError("built without sixel images");
        return;
    }
    constexpr TerminalSize size { 96, 36 };
    renderer->set_pixel_size(PixelSize { 960, 720 });
    std::string out;
    renderer->draw(*pair.first, size, true, out);
    bool which = false;
    for (auto _ : state) {
        out.clear();
        renderer->draw(which ? *pair.first : *pair.second, size, false, out);
        which = !which;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_PixelUpdateOfOneFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
