/*
 * Runs drawing strings on a fake graphics screen and checks where the pen ends, which pixels are
 * set and which colour, scale and angle remain. Pixel lists serve the small cases, and
 * whole-screen snapshots compare longer drawings. The pen and the drawing state live in the screen
 * and last from one string to the next, so nearly all cases start on a fresh fixture and a few
 * share one to test just that. Later tests add paint, a table of variables that strings refer to,
 * and the limit on strings that enter other strings.
 */
#include "draw/draw_string.hpp"

#include "draw/fill.hpp"
#include "draw/line.hpp"
#include "support/fake_machine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace ormit {
namespace {

using testing::GraphicsFixture;

using Pixels = testing::ScreenBytes;
using testing::snapshot;

using testing::error_of;

struct Pixel {
    int x;
    int y;
    friend bool operator==(Pixel, Pixel) = default;
};

// Lists the pixels that are not background, row by row and from left to right. Colours are not
// told apart here; comparing snapshots does that.
std::vector<Pixel> set_pixels(const Screen& screen)
{
    std::vector<Pixel> pixels;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            if (screen.read_pixel(x, y) != 0)
                pixels.push_back(Pixel { x, y });
        }
    }
    return pixels;
}

// Expected points in the tests using Pen count from here: two steps right end at (102,100).
constexpr ScreenPoint pen_start { 100, 100 };

struct Pen : GraphicsFixture {
    // The base class is built first, so the screen already exists when the pen is placed.
    Pen() { screen.set_graphics_cursor(pen_start); }
    ScreenPoint pen() const { return screen.graphics_cursor(); }
};

// The demo's frame, one command at a time from where the filled box leaves
// the pen: each stroke in colour 2, the pen after each command as listed.
TEST(DrawStringTest, DemoStringTracedCommandByCommand)
{
    struct Step {
        const char* commands;
        ScreenPoint pen;
    };
    // Each prefix stands in the same step as its move, so running the steps one by one must give
    // the same picture as the whole string. The closing n has no move left to act on and changes
    // nothing.
    const std::array steps {
        Step { "c2", { 138, 126 } },
        Step { "br74", { 212, 126 } },
        Step { "bu10", { 212, 116 } },
        Step { "nu66", { 212, 116 } },
        Step { "br1", { 213, 116 } },
        Step { "nu66", { 213, 116 } },
        Step { "nl34", { 213, 116 } },
        Step { "u66", { 213, 50 } },
        Step { "l34", { 179, 50 } },
        Step { "r", { 180, 50 } },
        Step { "u", { 180, 49 } },
        Step { "n", { 180, 49 } },
    };
    GraphicsFixture stepwise;
    stepwise.screen.set_graphics_cursor(ScreenPoint { 138, 126 });
    for (const Step& step : steps) {
        run_draw_string(stepwise.screen, step.commands);
        EXPECT_EQ(stepwise.screen.graphics_cursor(), step.pen) << step.commands;
    }

    GraphicsFixture whole;
    whole.screen.set_graphics_cursor(ScreenPoint { 138, 126 });
    // The tail "run" is three commands: r and u without a number go one pixel each, and n waits
    // for a move that never comes.
    run_draw_string(whole.screen, "c2br74bu10nu66br1nu66nl34u66l34run");
    EXPECT_EQ(whole.screen.graphics_cursor(), (ScreenPoint { 180, 49 }));
    EXPECT_EQ(whole.screen.draw_state().draw_colour, 2);

    // The frame: two uprights, the bar at y = 116 and the top, and the hook up to (180,49).
    GraphicsFixture expected;
    // The expected picture is made with the line routine directly, so it does not depend on the
    // string reader.
    for (const auto& [x1, y1, x2, y2] : { std::array { 212, 50, 212, 116 }, std::array { 213, 50, 213, 116 },
             std::array { 179, 116, 213, 116 }, std::array { 179, 50, 213, 50 }, std::array { 180, 49, 180, 50 } })
        trace_line(expected.screen, x1, y1, x2, y2, 2, solid_style);
    EXPECT_EQ(snapshot(whole.screen), snapshot(expected.screen));
    EXPECT_EQ(snapshot(stepwise.screen), snapshot(expected.screen));
    // Uprights of 67, bar and top of 35 less the two uprights, and the hook.
    EXPECT_EQ(set_pixels(whole.screen).size(), 67U + 67U + 33U + 33U + 1U);
}

// Small strings from a pen at (100,100) with scale 4 and angle 0: where the
// pen ends and which pixels are set.
TEST(DrawStringTest, StepsPrefixesScaleAndRotation)
{
    struct Case {
        const char* text;
        ScreenPoint pen;
        std::vector<Pixel> pixels;
    };
    // Scale counts in quarters and drops the fraction: S1R3 is 3/4, so 0 pixels, and S2L5 is 10/4,
    // so 2. A stroke of length 0 still sets the pixel at the pen. A sign on the first number makes
    // M relative: BM-5,0 goes from 100 to 95, but BM400,-5 is absolute although its second number
    // has a sign. Separators keep a waiting B, as in "B;,U2", while a C command drops it, as in
    // "BC2U1".
    const std::vector<Case> cases {
        { "", pen_start, {} },
        { " ,;\t\n;, ", pen_start, {} },
        { "U0", pen_start, { { 100, 100 } } },
        { "R2", { 102, 100 }, { { 100, 100 }, { 101, 100 }, { 102, 100 } } },
        { "r2", { 102, 100 }, { { 100, 100 }, { 101, 100 }, { 102, 100 } } },
        { "U-2", { 100, 102 }, { { 100, 100 }, { 100, 101 }, { 100, 102 } } },
        { "U 2", { 100, 98 }, { { 100, 98 }, { 100, 99 }, { 100, 100 } } },
        { "E1F1G1H1", pen_start, { { 100, 100 }, { 101, 99 }, { 102, 100 }, { 101, 101 } } },
        { "D1L1", { 99, 101 }, { { 100, 100 }, { 99, 101 }, { 100, 101 } } },
        { "B", pen_start, {} },
        { "N", pen_start, {} },
        { "BNU10", pen_start, {} },
        { "BU2", { 100, 98 }, {} },
        { "B;,U2", { 100, 98 }, {} },
        { "NR2", pen_start, { { 100, 100 }, { 101, 100 }, { 102, 100 } } },
        { "BC2U1", { 100, 99 }, { { 100, 99 }, { 100, 100 } } },
        { "S1R3", pen_start, { { 100, 100 } } },
        { "S2L5", { 98, 100 }, { { 98, 100 }, { 99, 100 }, { 100, 100 } } },
        { "M102,99", { 102, 99 }, { { 100, 100 }, { 101, 99 }, { 102, 99 } } }, // the tie steps diagonally
        { "M 102 , 99", { 102, 99 }, { { 100, 100 }, { 101, 99 }, { 102, 99 } } },
        { "M+2,-1", { 102, 99 }, { { 100, 100 }, { 101, 99 }, { 102, 99 } } },
        { "S8M+1,0", { 102, 100 }, { { 100, 100 }, { 101, 100 }, { 102, 100 } } },
        { "S8BM1,0", { 1, 0 }, {} }, // absolute: no scale
        { "BM400,-5", { 400, -5 }, {} },
        { "R40000", { 101, 100 }, { { 100, 100 }, { 101, 100 } } }, // above 32767: count 1
        { "R70000", { 101, 100 }, { { 100, 100 }, { 101, 100 } } }, // beyond 16 bits: count 1
        { "R-D2", { 101, 102 }, { { 100, 100 }, { 101, 100 }, { 101, 101 }, { 101, 102 } } }, // a bare sign: count 1
        { "BM-5,0BL0", { 95, 100 }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new fixture for each case, because scale and colour set by one string would carry over
        // into the next.
        Pen f;
        run_draw_string(f.screen, c.text);
        EXPECT_EQ(f.pen(), c.pen);
        std::vector<Pixel> expected = c.pixels;
        // The case lists are written in drawing order, so they are sorted into the row order of
        // set_pixels.
        std::sort(
            expected.begin(), expected.end(), [](Pixel a, Pixel b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        EXPECT_EQ(set_pixels(f.screen), expected);
    }

    Pen f;
    // At scale 8 each count is two pixels: 3 becomes 6, and the stroke covers 7 pixels with both
    // ends.
    run_draw_string(f.screen, "S8R3");
    EXPECT_EQ(f.pen(), (ScreenPoint { 106, 100 }));
    EXPECT_EQ(set_pixels(f.screen).size(), 7U);

    Pen lower;
    Pen upper;
    run_draw_string(lower.screen, "c2BR74bu10nu66");
    run_draw_string(upper.screen, "C2br74BU10NU66");
    // Commands and prefixes are read alike in lower and upper case.
    EXPECT_EQ(snapshot(lower.screen), snapshot(upper.screen));
}

// A stroke runs from its target to the pen and is clipped like any line:
// cut at the top edge, or down to the one corner pixel it reaches.
TEST(DrawStringTest, StrokesFromOffTheScreenAreClipped)
{
    struct Case {
        const char* text;
        ScreenPoint from;
        std::vector<Pixel> pixels;
    };
    // These lists are already in row order and are compared unsorted. BD2 first moves down two
    // without drawing, then M goes to an absolute point above the screen. M-3,+1 is relative and
    // leaves by the left edge, so its starting pixel alone is visible.
    const std::vector<Case> cases {
        // (29,-2) to the pen at (0,2), cut where it crosses y = 0 at x = 14.5.
        { "BD2M29,-2", { 0, 0 },
            { { 11, 0 }, { 12, 0 }, { 13, 0 }, { 14, 0 }, { 4, 1 }, { 5, 1 }, { 6, 1 }, { 7, 1 }, { 8, 1 }, { 9, 1 },
                { 10, 1 }, { 0, 2 }, { 1, 2 }, { 2, 2 }, { 3, 2 } } },
        // (29,-2) to the pen at the corner (0,0): the corner alone.
        { "BD2M29,-2", { 0, -2 }, { { 0, 0 } } },
        { "M-3,+1", { 0, 0 }, { { 0, 0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GraphicsFixture f;
        f.screen.set_graphics_cursor(c.from);
        run_draw_string(f.screen, c.text);
        EXPECT_EQ(set_pixels(f.screen), c.pixels);
    }
}

// With an angle the step turns counter-clockwise on the screen and takes the
// aspect correction of the mode: A1 makes R10 a step of 8 up, U10 one of 12 left.
TEST(DrawStringTest, RotationUsesTheAspectPairInExtendedPrecision)
{
    struct Case {
        const char* text;
        ScreenPoint pen;
        std::int16_t angle;
    };
    // At 45 degrees the 10 pixels become 7 across but 6 up, as the correction shortens the
    // vertical part. At 180 degrees the move stays on its axis and keeps its length. TA-90 and A3
    // move alike but are stored as -90 and 270, and a full turn is stored as 0. The later command
    // wins in TA90A0, and S8 doubles the 8 of A1BR10 to 16.
    for (const Case c : {
             Case { "A1BR10", { 100, 92 }, 90 },
             Case { "A1BU10", { 88, 100 }, 90 },
             Case { "A2BR10", { 90, 100 }, 180 },
             Case { "A3BR10", { 100, 108 }, 270 },
             Case { "TA45BR10", { 107, 94 }, 45 },
             Case { "TA-90BR10", { 100, 108 }, -90 },
             Case { "TA360BR10", { 110, 100 }, 0 },
             Case { "TA-360BR10", { 110, 100 }, 0 },
             Case { "TA90A0BR10", { 110, 100 }, 0 },
             Case { "T A 90S8BR10", { 100, 84 }, 90 },
         }) {
        SCOPED_TRACE(c.text);
        Pen f;
        run_draw_string(f.screen, c.text);
        EXPECT_EQ(f.pen(), c.pen);
        EXPECT_EQ(f.screen.draw_state().draw_angle, c.angle);
    }
}

TEST(DrawStringTest, ColourScaleAndAngleAreKeptAcrossStringsAndModeChanges)
{
    struct Case {
        const char* text;
        ColourIndex colour;
    };
    // The low two bits decide the colour: 7 is 3, 4 is 0 and 5 is 1.
    for (const Case c : { Case { "C7", 3 }, Case { "C4", 0 }, Case { "C5", 1 }, Case { "C 2", 2 } }) {
        Pen f;
        run_draw_string(f.screen, c.text);
        EXPECT_EQ(f.screen.draw_state().draw_colour, c.colour) << c.text;
    }

    Pen f;
    run_draw_string(f.screen, "C1S8TA90");
    // The second string sets nothing itself: BR1 goes two pixels up because scale 8 and 90 degrees
    // are left from the first.
    run_draw_string(f.screen, "BR1");
    EXPECT_EQ(f.pen(), (ScreenPoint { 100, 98 }));
    f.screen.set_screen_mode(1, 0);
    // The mode change puts the colour back from 1 to 3, but scale and angle stay.
    EXPECT_EQ(f.screen.draw_state().draw_colour, 3);
    EXPECT_EQ(f.screen.draw_state().draw_scale, 8);
    EXPECT_EQ(f.screen.draw_state().draw_angle, 90);
}

// Every refusal is error 5; what was drawn and set before it stays.
TEST(DrawStringTest, FaultsAreErrorFiveAndKeepWhatCameBefore)
{
    // Moves fall back to a count of 1 without a number, but TA, A, C, S, M and P insist on theirs.
    // The ranges also differ: R40000 counts as 1, while M32768,0 is refused. A carriage return is
    // no separator, unlike the space, tab and newline.
    for (const char* text : { "Q", "T", "T ", "TB", "TA", "TA361", "TA-361", "A", "A4", "A-1", "C", "C-1", "S", "S0",
             "S256", "M", "M10", "M10,", "M10 20", "M,5", "M32768,0", "M+,5", "M+5", "M+5,", "P", "P1", "P1,", "P1 2",
             "P,2", "X", "X\x03\x00\x00\x00", "U1*", "\r" }) {
        // PrintToString shows control bytes as escapes, so the failing case can be read in the
        // output.
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        Pen f;
        EXPECT_EQ(error_of([&] { run_draw_string(f.screen, text); }), ErrorNumber::IllegalFunctionCall);
    }

    Pen f;
    // R1 at scale 8 has drawn two pixels when Q is met, and the R1 after it is never reached.
    EXPECT_EQ(error_of([&] { run_draw_string(f.screen, "C1S8R1Q R1"); }), ErrorNumber::IllegalFunctionCall);
    EXPECT_EQ(f.pen(), (ScreenPoint { 102, 100 }));
    EXPECT_EQ(set_pixels(f.screen), (std::vector<Pixel> { { 100, 100 }, { 101, 100 }, { 102, 100 } }));
    EXPECT_EQ(f.screen.draw_state().draw_colour, 1);
    EXPECT_EQ(f.screen.draw_state().draw_scale, 8);

    testing::FakeMachine machine;
    Screen text_screen { machine };
    // Even an empty string is refused on a text screen, so the mode is checked whether or not
    // there is a command to carry out.
    EXPECT_EQ(error_of([&] { run_draw_string(text_screen, ""); }), ErrorNumber::IllegalFunctionCall);
}

// P paints from the pen through the fill, without moving it and whatever the prefixes.
TEST(DrawStringTest, PaintFillsFromThePenAndKeepsIt)
{
    // P5,6 is P1,2 again after each colour is cut to its low two bits. A waiting B or N does not
    // stop the paint.
    for (const char* text : { "P1,2", "BNP 1 , 2", "P5,6" }) {
        SCOPED_TRACE(text);
        Pen f;
        // A closed box in the border colour, from 90 to 110 both ways, with the pen in its middle.
        for (int y = 90; y <= 110; ++y) {
            f.screen.plot_pixel(90, y, 2);
            f.screen.plot_pixel(110, y, 2);
        }
        f.screen.fill_span(90, 90, 110, 2);
        f.screen.fill_span(110, 90, 110, 2);
        run_draw_string(f.screen, text);
        EXPECT_EQ(f.pen(), pen_start);
        // Two opposite inner corners show that the paint reached the whole box, and the point at x
        // = 89 that it did not leak.
        EXPECT_EQ(f.screen.read_pixel(91, 91), 1);
        EXPECT_EQ(f.screen.read_pixel(109, 109), 1);
        EXPECT_EQ(f.screen.read_pixel(89, 100), 0);
    }

    Pen off;
    off.screen.set_graphics_cursor(ScreenPoint { -1, 100 });
    // A start outside the screen paints nothing and is not an error.
    run_draw_string(off.screen, "P1,2");
    EXPECT_TRUE(set_pixels(off.screen).empty());

    // 160 seeds wanted below a full-width run: 108 can wait, then error 7.
    Pen crowded;
    // Row 100 stays open between two closed rows, and every second pixel of row 101 is border,
    // which leaves 160 gaps of one pixel below the run.
    crowded.screen.fill_span(99, 0, 319, 2);
    crowded.screen.fill_span(102, 0, 319, 2);
    for (int x = 0; x < 320; x += 2)
        crowded.screen.plot_pixel(x, 101, 2);
    EXPECT_EQ(error_of([&] { run_draw_string(crowded.screen, "P1,2"); }), ErrorNumber::OutOfMemory);
    // The gaps lie at odd x, so the 108th is at 2 * 108 - 1 = 215 and is painted; the 109th, at
    // 217, is not.
    EXPECT_EQ(crowded.screen.read_pixel(215, 101), 1);
    EXPECT_EQ(crowded.screen.read_pixel(217, 101), 0);
    // The pen is unchanged after the error as well.
    EXPECT_EQ(crowded.pen(), pen_start);
}

// "=" and X refer to the program's variables by index; the index and the
// type are checked before the value is used.
TEST(DrawStringTest, VariableReferencesAreCheckedIndexesIntoTheTable)
{
    DrawVariables variables;
    const std::uint32_t three = variables.add(std::int32_t { 3 });
    const std::uint32_t two = variables.add(std::int16_t { 2 });
    const std::uint32_t half = variables.add(SingleReal { 2.5F });
    const std::uint32_t big = variables.add(70000.0);
    const std::uint32_t negative = variables.add(std::int32_t { -1 });
    const std::uint32_t spoke = variables.add(TextString { "NU2" });
    const std::uint32_t prefix = variables.add(TextString { "R1B" });
    const auto ref = [&](std::uint32_t index) { return variables.reference(index); };
    // A reference is five bytes: one for the type, then the index in four bytes, lowest first; two
    // was added second and has index 1. The length is given because the bytes contain zeros, which
    // would otherwise end the string early.
    EXPECT_EQ(ref(two), TextString("\x02\x01\x00\x00\x00", 5));

    struct Case {
        std::string text;
        ScreenPoint pen;
    };
    for (const Case& c : {
             // A minus before "=" turns the move round, so BU-=3 goes down. A prefix crosses the
             // border of a string both ways: a B before X takes the drawing away from the entered
             // string, and a B left at its end acts on the next command outside.
             Case { "BR=" + ref(three), { 103, 100 } }, Case { "BU=" + ref(two), { 100, 98 } },
             Case { "BR=" + ref(half), { 102, 100 } }, // 2.5 rounds to even
             Case { "BU-=" + ref(three), { 100, 103 } }, Case { "BM=" + ref(three) + ",=" + ref(two), { 3, 2 } },
             Case { "X" + ref(spoke) + "BR1", { 101, 100 } }, Case { "BX" + ref(spoke), pen_start },
             Case { "X" + ref(prefix) + "R5", { 106, 100 } }, // the B left at the end carries over
         }) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        Pen f;
        run_draw_string(f.screen, c.text, &variables);
        EXPECT_EQ(f.pen(), c.pen);
    }

    Pen drawn;
    run_draw_string(drawn.screen, "X" + ref(spoke), &variables);
    // The N puts the pen back, so its position cannot show whether anything was drawn; the pixels
    // can.
    EXPECT_EQ(set_pixels(drawn.screen), (std::vector<Pixel> { { 100, 98 }, { 100, 99 }, { 100, 100 } }));
    Pen carried;
    run_draw_string(carried.screen, "X" + ref(prefix) + "R5", &variables);
    // The pen ends at 106 with or without the B; the missing pixels from 102 on prove that it
    // carried over.
    EXPECT_EQ(set_pixels(carried.screen), (std::vector<Pixel> { { 100, 100 }, { 101, 100 } }));

    // Index 0x63 is 99, far beyond the seven variables added.
    const std::string unknown("\x01\x63\x00\x00\x00", 5);
    std::string wrong_type = ref(three);
    // The index stays valid, but the type byte no longer matches the Int32 stored there.
    wrong_type[0] = static_cast<char>(VariableType::Int16);
    // A value from a variable is held to stricter limits than a written count: 70000 is refused
    // here, though R70000 moves by 1. So is -1, although a minus in the text is allowed. Text
    // where a number is needed, a number after X and references cut short fail as well.
    for (const std::string& text : { "R=" + unknown, "R=" + wrong_type, "R=" + ref(big), "R=" + ref(negative),
             "R=" + ref(spoke), "C=" + std::string("\x01\x00", 2), "X" + ref(three),
             "X" + std::string("\x03\x63\x00\x00\x00", 5), "X" + ref(spoke).substr(0, 4) }) {
        SCOPED_TRACE(::testing::PrintToString(text));
        Pen f;
        EXPECT_EQ(error_of([&] { run_draw_string(f.screen, text, &variables); }), ErrorNumber::IllegalFunctionCall);
    }
    Pen without_table;
    // Without a table no reference can be looked up, so one that is valid elsewhere is refused.
    EXPECT_EQ(
        error_of([&] { run_draw_string(without_table.screen, "R=" + ref(three)); }), ErrorNumber::IllegalFunctionCall);
}

// A string that enters itself draws one step per level and stops with
// error 5 once X is 32 deep, keeping what it drew.
TEST(DrawStringTest, SelfReferenceEndsAtTheNestingLimit)
{
    DrawVariables variables;
    // The variable is added empty, because its reference is known only once it has an index; the
    // text containing that reference is then stored in place.
    const std::uint32_t loop = variables.add(TextString {});
    std::get<TextString>(*variables.find(loop)) = "BU1X" + variables.reference(loop);
    Pen f;
    EXPECT_EQ(error_of([&] { run_draw_string(f.screen, "X" + variables.reference(loop), &variables); }),
        ErrorNumber::IllegalFunctionCall);
    // Each of the 32 levels moves the pen up by one before entering the next, so it stops at y =
    // 68.
    EXPECT_EQ(f.pen(), (ScreenPoint { 100, 100 - 32 }));

    // 32 levels are allowed.
    DrawVariables chain;
    std::uint32_t inner = chain.add(TextString { "BU1" });
    // The innermost string is one level and the loop wraps 31 more around it. The X in the final
    // call enters the outermost, which makes exactly 32, and no error is raised.
    for (int level = 1; level < 32; ++level)
        inner = chain.add(TextString { "BU1X" + chain.reference(inner) });
    Pen g;
    run_draw_string(g.screen, "X" + chain.reference(inner), &chain);
    EXPECT_EQ(g.pen(), (ScreenPoint { 100, 100 - 32 }));
}

} // namespace
} // namespace ormit
