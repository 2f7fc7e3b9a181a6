// Draw-command strings of any bytes, from any pen position, with any
// DrawState, on any picture, and in text mode; with a table of variables
// for "=" and X that holds numbers of every type and range, strings that
// draw, paint or enter themselves, and the string under test itself.
//
// Input: a byte whose bit 0 keeps the screen in text mode, a picture (see
// harness/pictures.hpp), the pen (two 16-bit numbers), the colour, scale and
// angle of the DrawState (a byte, a byte and a 16-bit number, brought into
// their ranges), then the string: every byte left.
//
// A string must raise only error 5 or, after a paint, error 7; in text mode
// it must be error 5 with nothing changed. It must end (X nests at most so
// deep), keep the DrawState in its ranges, draw in the draw colour unless it
// sets colours or paints, allocate nothing, and draw the same thing every
// time it runs from the same state.

#include "draw/draw_string.hpp"
#include "harness/allocations.hpp"
#include "harness/fuzz_check.hpp"
#include "harness/fuzz_input.hpp"
#include "harness/pictures.hpp"
#include "support/fake_machine.hpp"
#include "support/heap_watch.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <variant>

namespace ormit::fuzz {

namespace {

bool has_any_of(const TextString& text, const char* bytes) { return text.find_first_of(bytes) != TextString::npos; }

// Indexes 0..9 of the table, which the seeds refer to.
DrawVariables variables_for(const TextString& text)
{
    DrawVariables variables;
    variables.add(std::int32_t { 100 });
    variables.add(std::int32_t { -1 });
    variables.add(std::int32_t { 70000 });
    variables.add(std::int16_t { 7 });
    variables.add(SingleReal { 2.5F });
    variables.add(std::numeric_limits<SingleReal>::quiet_NaN());
    variables.add(65535.4);
    variables.add(TextString { "BU1P1,2" });
    // Enters itself: ends at the nesting limit.
    const std::uint32_t loop = variables.add(TextString {});
    std::get<TextString>(*variables.find(loop)) = "R1X" + variables.reference(loop);
    variables.add(text);
    return variables;
}

struct State {
    std::array<std::uint8_t, screen_bytes> pixels {};
    ScreenPoint pen {};
    DrawState draw {};
    friend bool operator==(const State& a, const State& b)
    {
        return a.pixels == b.pixels && a.pen == b.pen && a.draw.draw_colour == b.draw.draw_colour
            && a.draw.draw_scale == b.draw.draw_scale && a.draw.draw_angle == b.draw.draw_angle
            && a.draw.angle_radians == b.draw.angle_radians;
    }
};

State state_of(const Screen& screen)
{
    State state;
    std::copy(screen.bytes().begin(), screen.bytes().end(), state.pixels.begin());
    state.pen = screen.graphics_cursor();
    state.draw = screen.draw_state();
    return state;
}

// The DrawState is set as a string sets it, so that it is one a program can
// reach; then the pen is put in place.
void set_up(Screen& screen, int colour, int scale, int angle, ScreenPoint pen)
{
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a
    // literal + std::string chain here.
    TextString settings = "C";
    settings += std::to_string(colour);
    settings += 'S';
    settings += std::to_string(scale);
    if (angle != 0) {
        settings += "TA";
        settings += std::to_string(angle);
    }
    run_draw_string(screen, settings);
    screen.set_graphics_cursor(pen);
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
    const bool text_mode = input.flag();
    if (!text_mode) {
        screen->set_screen_mode(1, 0);
        fuzz::lay_picture(*screen, input);
    }
    const std::int16_t pen_x = input.i16();
    const std::int16_t pen_y = input.i16();
    const ScreenPoint pen { pen_x, pen_y };
    const int colour = input.byte() % 4;
    const int scale = 1 + input.byte() % 255;
    const int angle = input.i16() % 360;
    const TextString text = input.rest();
    const DrawVariables variables = fuzz::variables_for(text);
    if (!text_mode)
        fuzz::set_up(*screen, colour, scale, angle, pen);

    const fuzz::State before = fuzz::state_of(*screen);
    std::uint64_t allocations = 0;
    const std::optional<ErrorNumber> failure = fuzz::failure_of(
        [&] { allocations = testing::allocations_during([&] { run_draw_string(*screen, text, &variables); }); });
    const fuzz::State after = fuzz::state_of(*screen);

    if (text_mode) {
        require(failure == ErrorNumber::IllegalFunctionCall, "a draw-command string in text mode is error 5");
        require(after == before, "a draw-command string in text mode changes nothing");
        return 0;
    }
    const bool may_paint = fuzz::has_any_of(text, "PpXx");
    require(
        !failure || failure == ErrorNumber::IllegalFunctionCall || (failure == ErrorNumber::OutOfMemory && may_paint),
        "a draw-command string raises only error 5, or error 7 after a paint");
    if (!failure)
        fuzz::require_no_allocation(allocations, "a draw-command string allocates nothing");

    const DrawState& state = after.draw;
    require(state.draw_colour <= 3 && state.draw_scale >= 1 && state.draw_angle > -360 && state.draw_angle < 360,
        "the DrawState stays in its ranges");
    if (state.draw_angle != 0) {
        const double radians = std::numbers::pi * state.draw_angle / 180.0;
        require(std::abs(static_cast<double>(state.angle_radians) - radians) < 1.0e-5,
            "the angle in radians follows the angle in degrees");
    }
    if (!fuzz::has_any_of(text, "CcPpXx")) {
        for (std::size_t i = 0; i < screen_bytes; ++i) {
            for (int shift = 0; shift < 8; shift += 2) {
                const int old_pixel = (before.pixels[i] >> shift) & 3;
                const int new_pixel = (after.pixels[i] >> shift) & 3;
                require(old_pixel == new_pixel || new_pixel == before.draw.draw_colour,
                    "a string that sets no colour and paints nothing draws in the draw colour");
            }
        }
    }

    // The same string from the same state draws the same again.
    testing::FakeMachine again_platform;
    const auto again = std::make_unique<Screen>(again_platform);
    again->set_screen_mode(1, 0);
    std::copy(before.pixels.begin(), before.pixels.end(), again->row_bytes(0));
    fuzz::set_up(*again, colour, scale, angle, pen);
    require(fuzz::state_of(*again) == before, "a screen can be set up again as it was");
    const std::optional<ErrorNumber> again_failure
        = fuzz::failure_of([&] { run_draw_string(*again, text, &variables); });
    require(
        again_failure == failure && fuzz::state_of(*again) == after, "a draw-command string draws the same every time");
    return 0;
}
