/*
 * Lays a starting picture for a fuzz target to draw over, with one input byte picking the kind and
 * further bytes shaping the noise or the boxes.
 */
#include "harness/pictures.hpp"

#include "demo/demo.hpp"
#include "support/fake_machine.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace ormit::fuzz {

namespace {

using Picture = std::array<std::uint8_t, screen_bytes>;

// Drawn once, the first time it is asked for.
const Picture& still_picture()
{
    static const Picture picture = [] {
        testing::FakeMachine platform;
        platform.queue("\r");
        Screen screen(platform);
        demo::Demo demo(screen);
        demo.prompt();
        demo.draw_scene();
        Picture bytes {};
        // Copied out because this private machine and screen are gone once the lambda returns.
        std::copy(screen.bytes().begin(), screen.bytes().end(), bytes.begin());
        return bytes;
    }();
    return picture;
}

// Fills the whole screen from one seed; forcing the low bit means seeds 6 and 7 lay the same
// noise.
void lay_noise(Screen& screen, std::uint32_t seed)
{
    // xorshift32; a seed of 0 would stay 0.
    std::uint32_t state = seed | 1U;
    std::uint8_t* pixels = screen.row_bytes(0);
    for (std::size_t i = 0; i < screen_bytes; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        pixels[i] = static_cast<std::uint8_t>(state >> 24);
    }
}

void lay_boxes(Screen& screen, FuzzInput& input)
{
    const int count = input.byte() % 16;
    for (int i = 0; i < count; ++i) {
        // Two bytes for x, as one would stop at column 255.
        const int x0 = input.u16() % screen_width;
        const int y0 = input.byte() % screen_height;
        const int x1 = input.u16() % screen_width;
        const int y1 = input.byte() % screen_height;
        // Corners arrive in any order: x of 200 and 50 becomes left 50, right 200.
        screen.fill_rect(
            std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), colour_from(input.byte()));
    }
}

} // namespace

void lay_picture(Screen& screen, FuzzInput& input)
{
    // A used-up input reads 0 here and leaves the screen untouched.
    switch (input.byte() % 4) {
    case 0: return;
    case 1: lay_noise(screen, input.u32()); return;
    case 2: lay_boxes(screen, input); return;
    default: std::memcpy(screen.row_bytes(0), still_picture().data(), screen_bytes); return;
    }
}

} // namespace ormit::fuzz
