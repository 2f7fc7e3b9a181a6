// get_block and put_block with any rectangle, position and action code, on
// any picture, with stores of any contents (headers that claim any size
// included), and in text mode.
//
// Input: a byte whose bit 0 keeps the screen in text mode, a picture (see
// harness/pictures.hpp), the store's contents (a byte choosing zeros, noise
// from a 32-bit seed, or noise under a header of two 16-bit numbers), then
// calls until the input runs out: a byte whose bit 0 chooses a put, then the
// corners (four reals) or the position (two reals) and the action code (a
// byte, any value).
//
// Every call is compared with plain references of the rules: the failure
// raised (5 for text mode, a corner or position off the screen, a rectangle
// too big for the store, a block that would pass an edge, a store without a
// rectangle or an unknown action; 6 for a coordinate out of the 16-bit
// range), the GraphicsCursor, and every screen pixel and store byte. A refused
// call changes no pixel and no store byte; a capture leaves the bytes behind
// its rows alone; a put never changes the store. Nothing is allocated.

#include "draw/image_block.hpp"
#include "harness/allocations.hpp"
#include "harness/fuzz_check.hpp"
#include "harness/fuzz_input.hpp"
#include "harness/pictures.hpp"
#include "screen/numbers.hpp"
#include "support/fake_machine.hpp"
#include "support/heap_watch.hpp"

#include <algorithm>
#include <array>
#include <memory>

namespace ormit::fuzz {

namespace {

constexpr int max_calls = 8;
constexpr std::size_t header_bytes = 4;

void set_pixel_in(Pixels& pixels, int x, int y, ColourIndex colour)
{
    std::uint8_t& byte = pixels[static_cast<std::size_t>(y * bytes_per_row + x / 4)];
    const int shift = 6 - 2 * (x & 3);
    byte = static_cast<std::uint8_t>((byte & ~(3 << shift)) | ((colour & 3) << shift));
}

int row_bytes_of(int width) { return (width + 3) / 4; }

ColourIndex block_pixel(const ImageBlock& store, int i, int j)
{
    const std::uint8_t byte
        = store.bytes[header_bytes + static_cast<std::size_t>(j * row_bytes_of(store.width()) + i / 4)];
    return static_cast<ColourIndex>((byte >> (6 - 2 * (i % 4))) & 3);
}

ColourIndex combined(std::uint8_t action, ColourIndex s, ColourIndex p)
{
    switch (action) {
    case 0: return static_cast<ColourIndex>(s ^ p);
    case 1: return static_cast<ColourIndex>(s | p);
    case 2: return static_cast<ColourIndex>(s & p);
    case 3: return p;
    default: return static_cast<ColourIndex>(3 - p);
    }
}

// What a call should leave: the failure, the cursor, the pixels and the store.
struct Outcome {
    std::optional<ErrorNumber> failure;
    ScreenPoint cursor {};
    Pixels pixels {};
    ImageBlock store {};
};

bool same(const Outcome& expected, const Outcome& got)
{
    return expected.failure == got.failure && expected.cursor == got.cursor && expected.pixels == got.pixels
        && expected.store.bytes == got.store.bytes;
}

// The coordinate rule for an absolute point: y before x; the cursor moves only
// once both have converted. No value when one does not fit.
std::optional<ScreenPoint> convert(SingleReal x, SingleReal y)
{
    const double ry = round_half_even(static_cast<double>(y));
    const double rx = round_half_even(static_cast<double>(x));
    if (!(ry >= -32768.0 && ry <= 32767.0 && rx >= -32768.0 && rx <= 32767.0))
        return std::nullopt;
    return ScreenPoint { static_cast<std::int16_t>(rx), static_cast<std::int16_t>(ry) };
}

Outcome expected_get(Outcome start, bool graphics, SingleReal x1, SingleReal y1, SingleReal x2, SingleReal y2)
{
    Outcome out = start;
    const auto fail = [&](ErrorNumber number) {
        out.failure = number;
        return out;
    };
    if (!graphics)
        return fail(ErrorNumber::IllegalFunctionCall);
    const std::optional<ScreenPoint> second = convert(x2, y2);
    if (!second)
        return fail(ErrorNumber::Overflow);
    out.cursor = *second;
    if (!Screen::point_on_screen(second->x, second->y))
        return fail(ErrorNumber::IllegalFunctionCall);
    const std::optional<ScreenPoint> first = convert(x1, y1);
    if (!first)
        return fail(ErrorNumber::Overflow);
    out.cursor = *first;
    if (!Screen::point_on_screen(first->x, first->y))
        return fail(ErrorNumber::IllegalFunctionCall);
    const int xmin = std::min(first->x, second->x);
    const int ymin = std::min(first->y, second->y);
    const int width = std::max(first->x, second->x) - xmin + 1;
    const int height = std::max(first->y, second->y) - ymin + 1;
    if (header_bytes + static_cast<std::size_t>(row_bytes_of(width) * height) > image_block_capacity)
        return fail(ErrorNumber::IllegalFunctionCall);
    out.store.bytes[0] = static_cast<std::uint8_t>(width & 0xFF);
    out.store.bytes[1] = static_cast<std::uint8_t>(width >> 8);
    out.store.bytes[2] = static_cast<std::uint8_t>(height & 0xFF);
    out.store.bytes[3] = static_cast<std::uint8_t>(height >> 8);
    for (int j = 0; j < height; ++j) {
        for (int k = 0; k < row_bytes_of(width); ++k) {
            std::uint8_t byte = 0;
            for (int p = 0; p < 4 && 4 * k + p < width; ++p)
                byte
                    = static_cast<std::uint8_t>(byte | pixel_in(out.pixels, xmin + 4 * k + p, ymin + j) << (6 - 2 * p));
            out.store.bytes[header_bytes + static_cast<std::size_t>(j * row_bytes_of(width) + k)] = byte;
        }
    }
    return out;
}

Outcome expected_put(Outcome start, bool graphics, SingleReal x, SingleReal y, std::uint8_t action)
{
    Outcome out = start;
    const auto fail = [&](ErrorNumber number) {
        out.failure = number;
        return out;
    };
    if (!graphics)
        return fail(ErrorNumber::IllegalFunctionCall);
    const std::optional<ScreenPoint> at = convert(x, y);
    if (!at)
        return fail(ErrorNumber::Overflow);
    out.cursor = *at;
    if (!Screen::point_on_screen(at->x, at->y))
        return fail(ErrorNumber::IllegalFunctionCall);
    const int width = out.store.width();
    const int height = out.store.height();
    if (width == 0 || height == 0 || !Screen::point_on_screen(at->x + width - 1, at->y + height - 1)
        || header_bytes + static_cast<std::size_t>(row_bytes_of(width) * height) > image_block_capacity || action > 4)
        return fail(ErrorNumber::IllegalFunctionCall);
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const int px = at->x + i;
            const int py = at->y + j;
            set_pixel_in(
                out.pixels, px, py, combined(action, pixel_in(out.pixels, px, py), block_pixel(out.store, i, j)));
        }
    }
    return out;
}

void lay_store(ImageBlock& store, FuzzInput& input)
{
    const std::uint8_t kind = input.byte() % 3;
    if (kind == 0)
        return;
    std::uint32_t state = input.u32() | 1U;
    for (std::uint8_t& byte : store.bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    if (kind == 2) {
        const std::uint16_t width = input.u16();
        const std::uint16_t height = input.u16();
        store.bytes[0] = static_cast<std::uint8_t>(width & 0xFF);
        store.bytes[1] = static_cast<std::uint8_t>(width >> 8);
        store.bytes[2] = static_cast<std::uint8_t>(height & 0xFF);
        store.bytes[3] = static_cast<std::uint8_t>(height >> 8);
    }
}

} // namespace

} // namespace ormit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ormit;
    using fuzz::require;
    fuzz::FuzzInput input({ data, size });
    testing::FakeMachine platform;
    const auto screen = std::make_unique<Screen>(platform);
    const bool graphics = !input.flag();
    if (graphics) {
        screen->set_screen_mode(1, 0);
        fuzz::lay_picture(*screen, input);
    }
    const auto store = std::make_unique<ImageBlock>();
    fuzz::lay_store(*store, input);

    for (int call = 0; call < fuzz::max_calls && !input.empty(); ++call) {
        const auto before = std::make_unique<fuzz::Outcome>();
        before->cursor = screen->graphics_cursor();
        before->pixels = fuzz::pixels_of(*screen);
        before->store = *store;

        auto expected = std::make_unique<fuzz::Outcome>();
        std::uint64_t allocations = 0;
        std::optional<ErrorNumber> failure;
        const bool put = input.flag();
        if (put) {
            const SingleReal x = input.real();
            const SingleReal y = input.real();
            const std::uint8_t action = input.byte();
            *expected = fuzz::expected_put(*before, graphics, x, y, action);
            failure = fuzz::failure_of([&] {
                allocations = testing::allocations_during(
                    [&] { put_block(*screen, x, y, *store, static_cast<PutAction>(action)); });
            });
        } else {
            const SingleReal x1 = input.real();
            const SingleReal y1 = input.real();
            const SingleReal x2 = input.real();
            const SingleReal y2 = input.real();
            *expected = fuzz::expected_get(*before, graphics, x1, y1, x2, y2);
            failure = fuzz::failure_of([&] {
                allocations = testing::allocations_during([&] { get_block(*screen, x1, y1, x2, y2, *store); });
            });
        }

        const auto got = std::make_unique<fuzz::Outcome>();
        got->failure = failure;
        got->cursor = screen->graphics_cursor();
        got->pixels = fuzz::pixels_of(*screen);
        got->store = *store;
        require(fuzz::same(*expected, *got),
            put ? "a put raises, moves the cursor and combines pixels as the rules say"
                : "a capture raises, moves the cursor and packs the store as the rules say");
        if (failure)
            require(got->pixels == before->pixels && got->store.bytes == before->store.bytes,
                "a refused call changes no pixel and no store byte");
        else
            fuzz::require_no_allocation(allocations, "an image block operation allocates nothing");
    }
    return 0;
}
