// The terminal back end over one cycle of the animation at full size
// (320 x 100 cells, every pixel shown): the bytes its updates write beside a
// full redraw of every frame, and the time it takes to turn a frame into
// bytes.

#include "demo/demo.hpp"
#include "platform/host.hpp"
#include "platform/terminal/cells.hpp"
#include "platform/terminal/frame_writer.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace ormit;
using namespace ormit::platform;
using namespace ormit::platform::terminal;

constexpr int full_columns = 320;
constexpr int full_rows = 100;

// Renders every present as the terminal back end does and counts bytes.
class CountingFrontend final : public Frontend, public Watcher {
public:
    explicit CountingFrontend(ColourDepth depth)
        : m_writer(depth)
        , m_redraw_writer(depth)
    {
    }

    StartupDisplay startup_display() const override { return StartupDisplay { AdapterMode::Text80, {} }; }
    void present(const Screen& screen) override
    {
        if (!screen.is_graphics())
            return;
        cells_of(screen, m_next);
        m_out.clear();
        if (m_grid.columns() == 0)
            m_writer.full_frame(m_next, CursorState {}, m_out);
        else
            m_writer.update(m_grid, m_next, CursorState {}, m_out);
        std::swap(m_grid, m_next);
        if (counting) {
            update_bytes += m_out.size();
            ++presents;
        }
    }
    std::optional<Key> wait_key(const Screen&) override
    {
        if (m_keys_given++ == 0)
            return char_key('\r');
        return std::nullopt;
    }
    void give_back(const Screen&) override {}

    void pause_begins(const Screen& screen, long, EmulatedUs) override
    {
        if (!counting)
            return;
        CellGrid grid;
        cells_of(screen, grid);
        m_out.clear();
        m_redraw_writer.full_frame(grid, CursorState {}, m_out);
        redraw_bytes += m_out.size();
        ++frames;
        if (frames == 100)
            frame_100 = std::vector<std::uint8_t>(screen.bytes().begin(), screen.bytes().end());
        if (frames == 101)
            frame_101 = std::vector<std::uint8_t>(screen.bytes().begin(), screen.bytes().end());
    }

    bool counting = false;
    std::size_t update_bytes = 0;
    std::size_t redraw_bytes = 0;
    long presents = 0;
    long frames = 0;
    std::vector<std::uint8_t> frame_100;
    std::vector<std::uint8_t> frame_101;

private:
    void cells_of(const Screen& screen, CellGrid& grid)
    {
        grid = CellGrid(full_columns, full_rows);
        colour_picture_of(screen, m_picture);
        picture_cells(
            m_picture, picture_layout(full_columns, full_rows), static_cast<CellColour>(screen.shown_colour(0)), grid);
    }

    FrameWriter m_writer;
    FrameWriter m_redraw_writer;
    CellGrid m_grid;
    CellGrid m_next;
    ColourPicture m_picture;
    std::string m_out;
    int m_keys_given = 0;
};

struct CycleFigures {
    CountingFrontend frontend;
    double emulated_s = 0.0;
    explicit CycleFigures(ColourDepth depth)
        : frontend(depth)
    {
        Host host(frontend, PaceSettings { 0.0, {} });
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
    std::vector<std::uint8_t> first;
    std::vector<std::uint8_t> second;
};
const FramePair& frame_pair()
{
    static const FramePair pair = [] {
        CycleFigures cycle(ColourDepth::TrueColour);
        return FramePair { cycle.frontend.frame_100, cycle.frontend.frame_101 };
    }();
    return pair;
}

class FixedPlatform final : public Platform {
public:
    StartupDisplay startup_display() const override { return {}; }
    const Font& font() const override { return cp866_font(); }
    bool can_show(AdapterMode) const override { return true; }
    void show(Screen&) override {}
    void statement_done(Screen&) override {}
    void pause_begins(Screen&) override {}
    void pause_pass(Screen&) override {}
    std::optional<Key> next_key(Screen&) override { return std::nullopt; }
    void program_ending(Screen&) override {}
    void display_given_back(Screen&, std::string_view) override {}
};

void load(Screen& screen, const std::vector<std::uint8_t>& bytes)
{
    for (int y = 0; y < screen_height; ++y)
        std::copy_n(bytes.begin() + y * bytes_per_row, bytes_per_row, screen.row_bytes(y));
}

// One frame of the animation: the whole screen to cells and the update's
// bytes. (The back end makes again only the cell rows of changed picture
// rows; this is the cost when all of them changed.)
void BM_UpdateOfOneFrame(benchmark::State& state)
{
    const FramePair& pair = frame_pair();
    if (pair.first.empty()) {
        state.SkipWithError("the animation has fewer than 101 frames");
        return;
    }
    FixedPlatform platform;
    Screen screen(platform);
    screen.set_screen_mode(1, 0);
    screen.set_colours(0, 0, {});
    FrameWriter writer(ColourDepth::TrueColour);
    ColourPicture picture;
    const PictureLayout layout = picture_layout(full_columns, full_rows);
    CellGrid shown(full_columns, full_rows);
    CellGrid next(full_columns, full_rows);
    std::string out;
    bool which = false;
    for (auto _ : state) {
        state.PauseTiming();
        load(screen, which ? pair.first : pair.second);
        which = !which;
        state.ResumeTiming();
        colour_picture_of(screen, picture);
        picture_cells(picture, layout, 0, next);
        out.clear();
        writer.update(shown, next, CursorState {}, out);
        std::swap(shown, next);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_UpdateOfOneFrame)->Unit(benchmark::kMicrosecond);

// A full redraw of one frame, for comparison.
void BM_FullFrame(benchmark::State& state)
{
    const FramePair& pair = frame_pair();
    if (pair.first.empty()) {
        state.SkipWithError("the animation has fewer than 101 frames");
        return;
    }
    FixedPlatform platform;
    Screen screen(platform);
    screen.set_screen_mode(1, 0);
    screen.set_colours(0, 0, {});
    load(screen, pair.first);
    FrameWriter writer(ColourDepth::TrueColour);
    ColourPicture picture;
    CellGrid grid(full_columns, full_rows);
    std::string out;
    for (auto _ : state) {
        colour_picture_of(screen, picture);
        picture_cells(picture, picture_layout(full_columns, full_rows), 0, grid);
        out.clear();
        writer.full_frame(grid, CursorState {}, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMicrosecond);

} // namespace
