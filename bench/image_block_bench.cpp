// put_block of the demo's block sizes and of a 320 x 100 block, at every
// x mod 4, beside memcpy of the block's row bytes and a pixel-by-pixel put.
// Arguments: width, height, x mod 4, action. Then the demo's own blocks put
// where its frames put them.

#include "demo/demo.hpp"
#include "draw/image_block.hpp"

#include "support/fake_machine.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using ormit::ImageBlock;
using ormit::PutAction;
using ormit::testing::GraphicsFixture;

int row_bytes_of(int width) { return (width + 3) / 4; }

// On the heap, like the fixture: the stack would place screen and store at
// an arbitrary distance, and some distances slow every copy between them.
std::unique_ptr<ImageBlock> captured(GraphicsFixture& f, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            f.screen.plot_pixel(x, y, static_cast<ormit::ColourIndex>((x * 7 + y * 3) & 3));
    }
    auto store = std::make_unique<ImageBlock>();
    ormit::get_block(f.screen, 0, 0, static_cast<float>(width - 1), static_cast<float>(height - 1), *store);
    return store;
}

void block_arguments(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({ "w", "h", "xmod4", "action" });
    for (const int action : { static_cast<int>(PutAction::Replace), static_cast<int>(PutAction::Or) }) {
        for (const auto& [width, height] : { std::pair { 45, 30 }, std::pair { 51, 22 }, std::pair { 57, 42 } }) {
            for (int phase = 0; phase < 4; ++phase)
                bench->Args({ width, height, phase, action });
        }
        bench->Args({ 320, 100, 0, action });
    }
}

void put_block(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto x = static_cast<float>(state.range(2) + (width < 320 ? 100 : 0));
    const auto action = static_cast<PutAction>(state.range(3));
    const auto f = std::make_unique<GraphicsFixture>();
    const auto store = captured(*f, width, height);
    for (auto _ : state) {
        ormit::put_block(f->screen, x, 50, *store, action);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * row_bytes_of(width) * height);
}
BENCHMARK(put_block)->Apply(block_arguments);

// The same screen change, one plot_pixel per block pixel.
void pixel_by_pixel_put(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int x = static_cast<int>(state.range(2)) + (width < 320 ? 100 : 0);
    const auto action = static_cast<PutAction>(state.range(3));
    const auto f = std::make_unique<GraphicsFixture>();
    const auto store = captured(*f, width, height);
    const int row_bytes = row_bytes_of(width);
    for (auto _ : state) {
        for (int j = 0; j < height; ++j) {
            for (int i = 0; i < width; ++i) {
                const std::uint8_t byte = store->bytes[static_cast<std::size_t>(4 + j * row_bytes + i / 4)];
                const auto p = static_cast<ormit::ColourIndex>((byte >> (6 - 2 * (i % 4))) & 3);
                const ormit::ColourIndex s = f->screen.read_pixel(x + i, 50 + j);
                f->screen.plot_pixel(
                    x + i, 50 + j, action == PutAction::Or ? static_cast<ormit::ColourIndex>(s | p) : p);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * row_bytes * height);
}
BENCHMARK(pixel_by_pixel_put)->Apply(block_arguments);

// memcpy of as many bytes as the block's rows hold.
void memcpy_block_bytes(benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t>(row_bytes_of(static_cast<int>(state.range(0))) * state.range(1));
    std::vector<std::uint8_t> from(bytes, 0x5A);
    std::vector<std::uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(memcpy_block_bytes)
    ->ArgNames({ "w", "h" })
    ->Args({ 45, 30 })
    ->Args({ 51, 22 })
    ->Args({ 57, 42 })
    ->Args({ 320, 100 });

// The capture of the same sizes, for reference.
void get_block(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto x = static_cast<float>(state.range(2) + (width < 320 ? 100 : 0));
    const auto f = std::make_unique<GraphicsFixture>();
    const auto store = std::make_unique<ImageBlock>();
    for (auto _ : state) {
        ormit::get_block(
            f->screen, x, 50, x + static_cast<float>(width - 1), static_cast<float>(50 + height - 1), *store);
        benchmark::DoNotOptimize(store->bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * row_bytes_of(width) * height);
}
BENCHMARK(get_block)->ArgNames({ "w", "h", "xmod4" })->Args({ 57, 42, 0 })->Args({ 57, 42, 3 })->Args({ 320, 100, 0 });

// The demo's three blocks, captured from its picture, put with either action
// at the y of their frames and at the x of 132 frames in turn (every x mod 4
// alike). Argument: the block, 0 blank (45 x 30), 1 logo (51 x 22), 2 hill
// (57 x 42); and the action.
void demo_block_put(benchmark::State& state)
{
    const auto machine = std::make_unique<ormit::testing::FakeMachine>();
    const auto screen = std::make_unique<ormit::Screen>(*machine);
    const auto demo = std::make_unique<ormit::demo::Demo>(*screen);
    machine->queue("\r");
    demo->prompt();
    demo->draw_scene();
    struct Placement {
        const ImageBlock* store;
        float first_x;
        float y;
    };
    const std::array<Placement, 3> placements {
        Placement { &demo->blank_block(), 130.0F, 1.0F },
        Placement { &demo->logo_block(), 130.0F - 28.0F, 1.0F },
        Placement { &demo->hill_block(), 130.0F, 150.0F },
    };
    const Placement& placement = placements.at(static_cast<std::size_t>(state.range(0)));
    const auto action = static_cast<PutAction>(state.range(1));
    int step = 0;
    for (auto _ : state) {
        ormit::put_block(*screen, placement.first_x + static_cast<float>(step), placement.y, *placement.store, action);
        benchmark::ClobberMemory();
        step = step == 131 ? 0 : step + 1;
    }
    const ImageBlock& store = *placement.store;
    state.SetBytesProcessed(state.iterations() * row_bytes_of(store.width()) * store.height());
}
BENCHMARK(demo_block_put)->ArgNames({ "block", "action" })->ArgsProduct({ { 0, 1, 2 }, { 0, 1, 2, 3, 4 } });

// The floor of a put: a hand-written loop that moves the rows of a block's
// bytes into a screen's rows 80 bytes apart, at the x of 132 frames in turn
// as demo_block_put (the bytes each row touches there, in whole words).
void loop_block_rows(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int row_bytes = row_bytes_of(width);
    // The loop moves a word of 8 bytes at a time, as the put does; a row of
    // the source holds the byte more that a row shifted in touches, rounded
    // up to whole moves.
    constexpr int move = 8;
    const int source_row = (row_bytes + 1 + move - 1) / move * move;
    std::vector<std::uint8_t> from(static_cast<std::size_t>(source_row * height), 0x5A);
    std::vector<std::uint8_t> to(16'384);
    int step = 0;
    for (auto _ : state) {
        const int x = 130 + step;
        const int touched = (x + width - 1) / 4 - x / 4 + 1;
        benchmark::DoNotOptimize(from.data());
        std::uint8_t* row = to.data() + 150 * 80 + x / 4;
        const std::uint8_t* in = from.data();
        for (int j = 0; j < height; ++j, row += 80, in += source_row) {
            for (int i = 0; i < touched; i += move)
                std::memcpy(row + i, in + i, move);
        }
        benchmark::ClobberMemory();
        step = step == 131 ? 0 : step + 1;
    }
    state.SetBytesProcessed(state.iterations() * row_bytes * height);
}
BENCHMARK(loop_block_rows)->ArgNames({ "w", "h" })->Args({ 57, 42 });

} // namespace
