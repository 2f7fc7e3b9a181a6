// The window's drawing: the sharp stretch of the picture to the window's
// size and the picture tube's look, each redrawn whole and for one frame of
// animation, and a present that
// repeats the screen before (its frame made and shown), under SDL's dummy
// video driver. Items are frames.
#ifdef ORMIT_WINDOW

#include "demo/demo.hpp"
#include "platform/font.hpp"
#include "platform/headless/headless.hpp"
#include "platform/host.hpp"
#include "platform/window/crt.hpp"
#include "platform/window/stretch.hpp"
#include "platform/window/window.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace ormit::platform {
namespace {

Picture pattern(int seed)
{
    Picture picture { screen_width, screen_height, {},
        { adapter_palette[0], adapter_palette[2], adapter_palette[4], adapter_palette[6] } };
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            picture.indices.push_back(static_cast<std::uint8_t>((x / 7 + y / 5 + seed) % 4));
    return picture;
}

// A frame of the animation changes a few blocks and the ticker's row.
void animate(Picture& picture, int frame)
{
    for (int y = 150; y < 190; ++y)
        for (int x = 0; x < 60; ++x)
            picture.indices[static_cast<std::size_t>(y * screen_width + (x + frame) % screen_width)]
                = static_cast<std::uint8_t>((x + frame) % 4);
    for (int y = 80; y < 88; ++y)
        for (int x = 104; x < 216; ++x)
            picture.indices[static_cast<std::size_t>(y * screen_width + x)]
                = static_cast<std::uint8_t>((x + frame) % 3);
}

void stretch_whole(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = width * 3 / 4;
    SharpStretch stretch;
    Picture pictures[2] = { pattern(0), pattern(1) };
    pictures[1].palette[1] = adapter_palette[3]; // other colours: everything is drawn again
    int frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stretch.update(pictures[frame++ & 1], width, height));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(stretch_whole)->Arg(640)->Arg(1440);

void stretch_animation_frame(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = width * 3 / 4;
    SharpStretch stretch;
    Picture picture = pattern(0);
    stretch.update(picture, width, height);
    int frame = 0;
    for (auto _ : state) {
        animate(picture, ++frame);
        benchmark::DoNotOptimize(stretch.update(picture, width, height));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(stretch_animation_frame)->Arg(640)->Arg(1440);

// Keeps every picture of one cycle, with Return alone, as shown.
class CycleKeeper final : public Frontend {
public:
    StartupDisplay startup_display() const override
    {
        return StartupDisplay { AdapterMode::Text80, TextCursor { 1, 1 } };
    }
    bool shows_frames() const override { return true; }
    void present(const Frame& frame) override
    {
        if (pictures.empty() || frame.dots.indices != pictures.back().indices
            || frame.dots.width != pictures.back().width)
            pictures.push_back(frame.dots);
    }
    Input pump(KeyQueue&, Wait, const Frame&) override { return Input::Open; }
    void give_back(const Frame&) override {}
    std::vector<Picture> pictures;
};

const std::vector<Picture>& cycle_pictures()
{
    static const std::vector<Picture> pictures = [] {
        CycleKeeper keeper;
        Host host(
            keeper, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r'), char_key('N'), char_key('\r') });
        Screen screen(host);
        demo::Demo demo(screen);
        demo.run();
        return keeper.pictures;
    }();
    return pictures;
}

// Every changed picture of a cycle at the window's 4:3 size; the pixels
// drawn again and the pixels in their areas, a picture.
void stretch_cycle(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = width * 3 / 4;
    const std::vector<Picture>& pictures = cycle_pictures();
    double areas = 0;
    double around = 0;
    for (auto _ : state) {
        SharpStretch stretch;
        areas = 0;
        around = 0;
        for (const Picture& picture : pictures) {
            const Rect changed = stretch.update(picture, width, height);
            around += static_cast<double>(changed.width) * changed.height;
            for (const Rect& area : stretch.changed_areas())
                areas += static_cast<double>(area.width) * area.height;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pictures.size()));
    state.counters["pictures"] = static_cast<double>(pictures.size());
    state.counters["area_pixels"] = areas / static_cast<double>(pictures.size());
    state.counters["around_pixels"] = around / static_cast<double>(pictures.size());
}
BENCHMARK(stretch_cycle)->Arg(960)->Unit(benchmark::kMillisecond);

// The picture tube's look: drawn whole, and for one frame of animation,
// which draws again only the pixels that its changed dots reach.
void crt_whole(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    CrtLook crt;
    Picture pictures[2] = { pattern(0), pattern(1) };
    pictures[1].palette[1] = adapter_palette[3];
    int frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(crt.update(pictures[frame++ & 1], width, width * 3 / 4));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(crt_whole)->Arg(640)->Arg(1440);

void crt_animation_frame(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    CrtLook crt;
    Picture picture = pattern(0);
    crt.update(picture, width, width * 3 / 4);
    int frame = 0;
    for (auto _ : state) {
        animate(picture, ++frame);
        benchmark::DoNotOptimize(crt.update(picture, width, width * 3 / 4));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(crt_animation_frame)->Arg(640)->Arg(1440);

// A present that repeats the screen before, as during the pauses.
void present_unchanged(benchmark::State& state)
{
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    HeadlessFrontend none;
    Host host(none, PaceSettings { Pacing::Unlimited, 1.0, {} });
    Screen screen(host);
    screen.set_screen_mode(1, 0);
    for (int x = 0; x < screen_width; ++x)
        screen.plot_pixel(x, x % screen_height, 3);
    WindowSettings settings;
    settings.size = WindowSize { 640, 480 };
    WindowFrontend frontend(settings);
    FrameBuilder frames(cp866_font());
    frontend.present(frames.update(screen));
    for (auto _ : state)
        frontend.present(frames.update(screen));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(present_unchanged);

} // namespace
} // namespace ormit::platform

#endif
