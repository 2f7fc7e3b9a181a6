// One whole cycle of the demonstration at full speed, without output, and one
// frame's work, each beside memcpy of the bytes a frame moves: in one piece,
// and as the 228 row pieces the frame writes.

#include "demo/demo.hpp"
#include "screen/console.hpp"
#include "support/fake_machine.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

using namespace ormit;

// The blank block, the hill, two logos and fourteen glyphs of two bytes on eight lines.
constexpr std::size_t frame_bytes = 12 * 30 + 15 * 42 + 2 * 13 * 22 + 14 * 2 * 8;

// The still picture drawn after Return at the prompt, where the frames begin.
// It starts a line of the cache, so that the frames' figures do not move
// with where the stack puts it.
struct alignas(64) DrawnScene {
    testing::FakeMachine machine;
    Screen screen { machine };
    demo::Demo demo { screen };
    DrawnScene() { draw(); }
    void draw()
    {
        machine.queue("\r");
        demo.prompt();
        demo.draw_scene();
    }
};

void BM_WholeCycle(benchmark::State& state)
{
    for (auto _ : state) {
        DrawnScene scene;
        scene.demo.run_frames();
        benchmark::DoNotOptimize(scene.screen.bytes().data());
    }
    state.counters["cycles_per_s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames_per_s"]
        = benchmark::Counter(static_cast<double>(state.iterations()) * 202.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeCycle)->Unit(benchmark::kMillisecond);

void BM_FrameLoop(benchmark::State& state)
{
    DrawnScene scene;
    for (auto _ : state) {
        // The frames of one cycle: 202 frames and the start-over test.
        state.PauseTiming();
        scene.draw();
        state.ResumeTiming();
        scene.demo.run_frames();
        benchmark::DoNotOptimize(scene.screen.bytes().data());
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
    DrawnScene scene;
    Screen& screen = scene.screen;
    const demo::Demo& demo = scene.demo;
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

// One row piece of a frame: the screen bytes a block row or a glyph line
// writes, copied from where the frame takes them.
struct Piece {
    std::uint32_t from;
    std::uint32_t to;
    std::uint32_t length;
};

// The frames BM_OneFramesWork cycles through, four of them (every x mod 4).
constexpr int frames_of_pieces = 4;
constexpr int pieces_per_frame = 30 + 42 + 22 + 22 + 14 * 8;

// The pieces of frame `frame`: rows of the blank block at (frame, 1), the hill
// at (frame, 150), the logo at (frame - 28, 1) and (frame - 128, 21), and
// eight lines of two bytes for each of the 14 ticker cells at row 11, column
// 11. `from` counts in a source made of the three stores one after the other
// and then the 224 glyph bytes.
void add_frame_pieces(std::vector<Piece>& pieces, const demo::Demo& demo, int frame)
{
    constexpr auto store_bytes = static_cast<std::uint32_t>(image_block_capacity);
    const auto add_block = [&](const ImageBlock& store, std::uint32_t source, int x, int y) {
        const int width = store.width();
        const int row_bytes = (width + 3) / 4;
        const int touched = (x + width - 1) / 4 - x / 4 + 1;
        for (int j = 0; j < store.height(); ++j) {
            pieces.push_back(Piece { source + 4 + static_cast<std::uint32_t>(j * row_bytes),
                static_cast<std::uint32_t>((y + j) * bytes_per_row + x / 4), static_cast<std::uint32_t>(touched) });
        }
    };
    add_block(demo.blank_block(), 0, frame, 1);
    add_block(demo.hill_block(), store_bytes, frame, 150);
    add_block(demo.logo_block(), 2 * store_bytes, frame - 28, 1);
    add_block(demo.logo_block(), 2 * store_bytes, frame - 128, 21);
    for (int cell = 0; cell < 14; ++cell) {
        for (int line = 0; line < 8; ++line) {
            pieces.push_back(Piece { 3 * store_bytes + static_cast<std::uint32_t>((cell * 8 + line) * 2),
                static_cast<std::uint32_t>((80 + line) * bytes_per_row + (10 + cell) * 2), 2 });
        }
    }
}

// The source the pieces count in, with spare bytes after it, its three
// stores from the scene's blocks.
std::vector<std::uint8_t> pieces_source(const demo::Demo& demo, std::size_t spare)
{
    std::vector<std::uint8_t> from(3 * image_block_capacity + 14 * 8 * 2 + spare);
    std::copy(demo.blank_block().bytes.begin(), demo.blank_block().bytes.end(), from.begin());
    std::copy(demo.hill_block().bytes.begin(), demo.hill_block().bytes.end(),
        from.begin() + static_cast<std::ptrdiff_t>(image_block_capacity));
    std::copy(demo.logo_block().bytes.begin(), demo.logo_block().bytes.end(),
        from.begin() + static_cast<std::ptrdiff_t>(2 * image_block_capacity));
    return from;
}

// The pieces of the frames the benchmarks cycle through.
std::vector<Piece> frames_pieces(const demo::Demo& demo)
{
    std::vector<Piece> pieces;
    for (int frame = 130; frame < 130 + frames_of_pieces; ++frame)
        add_frame_pieces(pieces, demo, frame);
    return pieces;
}

// The 228 row pieces of one frame, each copied with its own memcpy.
void BM_MemcpyOfAFramesPieces(benchmark::State& state)
{
    DrawnScene scene;
    std::vector<std::uint8_t> from = pieces_source(scene.demo, 0);
    std::vector<Piece> pieces = frames_pieces(scene.demo);
    std::vector<std::uint8_t> to(screen_bytes);
    std::size_t first = 0;
    for (auto _ : state) {
        // The lengths are read at run time, as the frame's are.
        benchmark::DoNotOptimize(pieces.data());
        for (std::size_t k = first; k < first + pieces_per_frame; ++k) {
            const Piece& piece = pieces[k];
            std::memcpy(to.data() + piece.to, from.data() + piece.from, piece.length);
        }
        benchmark::ClobberMemory();
        first = first + pieces_per_frame == pieces.size() ? 0 : first + pieces_per_frame;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_bytes));
}
BENCHMARK(BM_MemcpyOfAFramesPieces);

// The floor of a frame: its 228 row pieces, each moved by a hand-written loop
// in whole words of 8 bytes, as the put moves them.
void BM_LoopOfAFramesPieces(benchmark::State& state)
{
    DrawnScene scene;
    constexpr std::uint32_t word = 8;
    // Room for the last word of a piece.
    std::vector<std::uint8_t> from = pieces_source(scene.demo, word);
    std::vector<Piece> pieces = frames_pieces(scene.demo);
    std::vector<std::uint8_t> to(screen_bytes + word);
    std::size_t first = 0;
    for (auto _ : state) {
        // The lengths are read at run time, as the frame's are.
        benchmark::DoNotOptimize(pieces.data());
        for (std::size_t k = first; k < first + pieces_per_frame; ++k) {
            const Piece& piece = pieces[k];
            std::uint8_t* out = to.data() + piece.to;
            const std::uint8_t* in = from.data() + piece.from;
            for (std::uint32_t i = 0; i < piece.length; i += word)
                std::memcpy(out + i, in + i, word);
        }
        benchmark::ClobberMemory();
        first = first + pieces_per_frame == pieces.size() ? 0 : first + pieces_per_frame;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame_bytes));
}
BENCHMARK(BM_LoopOfAFramesPieces);

} // namespace
