/*
 * Tests how a terminal's replies are gathered into TerminalAnswers and how those answers choose
 * between Kitty graphics, sixel and blocks. Replies are folded in one at a time with take, or in
 * batches with take_replies, which also tells when a round of questions is over. The device
 * attributes close each round, so the queries tested at the end put that request last.
 */
#include "platform/terminal/detect.hpp"

#include <gtest/gtest.h>

namespace ormit::platform::terminal {
namespace {

// Uses take, which records graphics attributes whether or not they were asked for; take_replies is
// the one that heeds graphics_asked.
TerminalAnswers answers_to(std::initializer_list<TerminalReply> replies)
{
    TerminalAnswers answers;
    for (const TerminalReply& reply : replies)
        answers.take(reply);
    return answers;
}

using Kind = TerminalReply::Kind;

TEST(TerminalDetectionTest, TheAnswersChooseTheRendererUnlessTheSettingDoes)
{
    const TerminalAnswers kitty
        = answers_to({ { Kind::KittyGraphics, true, {} }, { Kind::DeviceAttributes, false, { 62, 22 } } });
    // In a graphics attributes reply the first number is the item, 1 for colour registers and 2
    // for the largest image, and the second is the status. The size reply gives height before
    // width, so { 4, 480, 640 } becomes 640 × 480.
    const TerminalAnswers sixel = answers_to(
        { { Kind::GraphicsAttributes, false, { 1, 0, 256 } }, { Kind::GraphicsAttributes, false, { 2, 0, 1000, 800 } },
            { Kind::PixelSize, false, { 4, 480, 640 } }, { Kind::DeviceAttributes, false, { 63, 1, 2, 4, 6 } } });
    const TerminalAnswers two_registers = answers_to(
        { { Kind::GraphicsAttributes, false, { 1, 0, 2 } }, { Kind::DeviceAttributes, false, { 63, 4 } } });
    // The first device attribute is the terminal's class and the features follow it. The 4 that
    // means sixel therefore counts in { 63, 4 } but not when it stands alone.
    const TerminalAnswers kitty_error
        = answers_to({ { Kind::KittyGraphics, false, {} }, { Kind::DeviceAttributes, false, { 4 } } });
    const TerminalAnswers nothing;
    EXPECT_TRUE(kitty.kitty && kitty.attributes && !kitty.sixel);
    EXPECT_TRUE(sixel.sixel && !sixel.kitty);
    EXPECT_EQ(sixel.colour_registers, 256);
    EXPECT_EQ(sixel.largest_width, 1000);
    EXPECT_EQ(sixel.largest_height, 800);
    EXPECT_EQ(sixel.pixels, (PixelSize { 640, 480 }));
    EXPECT_FALSE(kitty_error.kitty || kitty_error.sixel) << "4 as the class is no sixel";

    const PixelSize known { 800, 480 };
    // With Auto, a multiplexer, an unknown pixel size, an unbuilt sixel encoder or too few
    // registers each lead to blocks. An explicit setting wins over the answers: Kitty is chosen
    // even with no answer, inside a multiplexer and without a size.
    struct ChoiceCase {
        const char* what;
        TerminalGraphics setting;
        // A reference, so the answers must be named objects that outlive the table, as the locals
        // above do.
        const TerminalAnswers& answers;
        bool multiplexer;
        bool sixel_built;
        PixelSize pixels;
        Graphics chosen;
    };
    const ChoiceCase cases[] {
        { "kitty answered", TerminalGraphics::Auto, kitty, false, true, known, Graphics::Kitty },
        { "sixel among the attributes", TerminalGraphics::Auto, sixel, false, true, known, Graphics::Sixel },
        { "sixel, but not built", TerminalGraphics::Auto, sixel, false, false, known, Graphics::Blocks },
        { "too few colour registers", TerminalGraphics::Auto, two_registers, false, true, known, Graphics::Blocks },
        { "nothing answered", TerminalGraphics::Auto, nothing, false, true, known, Graphics::Blocks },
        { "inside tmux", TerminalGraphics::Auto, kitty, true, true, known, Graphics::Blocks },
        { "no size in pixels", TerminalGraphics::Auto, kitty, false, true, PixelSize {}, Graphics::Blocks },
        { "kitty asked for", TerminalGraphics::Kitty, nothing, true, true, PixelSize {}, Graphics::Kitty },
        { "sixel asked for", TerminalGraphics::Sixel, kitty, false, true, known, Graphics::Sixel },
        { "blocks asked for", TerminalGraphics::Blocks, kitty, false, true, known, Graphics::Blocks },
    };
    for (const ChoiceCase& c : cases)
        EXPECT_EQ(choose_graphics(c.setting, c.answers, c.multiplexer, c.sixel_built, c.pixels), c.chosen) << c.what;
}

// Follows one object through two rounds. The first device attributes end the opening round;
// graphics attributes are then ignored until graphics_asked is set, and the next device attributes
// end the second.
TEST(TerminalDetectionTest, TheSixelAttributesCountOnlyOnceAskedAndUntilTheirOwnDeviceAttributes)
{
    TerminalAnswers answers;
    const TerminalReply sixel_attributes { Kind::DeviceAttributes, false, { 63, 4 } };
    // Before they are asked, graphics attributes answer nothing.
    EXPECT_TRUE(answers.take_replies({ { Kind::GraphicsAttributes, false, { 2, 0, 1000, 1000 } }, sixel_attributes }));
    EXPECT_FALSE(answers.take_replies({ { Kind::GraphicsAttributes, false, { 2, 0, 1000, 1000 } } }));
    EXPECT_TRUE(answers.sixel);
    EXPECT_EQ(answers.largest_width, 0);
    answers.graphics_asked = true;
    // The size is stored but the call returns false, since the device attributes that close the
    // round have not arrived yet.
    EXPECT_FALSE(answers.take_replies({ { Kind::GraphicsAttributes, false, { 2, 0, 1000, 900 } } }));
    EXPECT_TRUE(answers.take_replies({ { Kind::GraphicsAttributes, false, { 1, 0, 256 } }, sixel_attributes }));
    EXPECT_TRUE(answers.graphics_answered);
    // The round is already closed, so a late reply neither reports an end again nor replaces 1000
    // × 900 with 10 × 10.
    EXPECT_FALSE(answers.take_replies({ { Kind::GraphicsAttributes, false, { 2, 0, 10, 10 } }, sixel_attributes }));
    EXPECT_EQ(answers.largest_width, 1000);
    EXPECT_EQ(answers.largest_height, 900);
    EXPECT_EQ(answers.colour_registers, 256);
    // A limit below the text area known is one; the size of the window is not.
    EXPECT_EQ(largest_image(answers, PixelSize { 1600, 1050 }, TerminalSize { 200, 70 }), (PixelSize { 1000, 900 }));
    // The limit equals the known area, so it is taken for the window's size and an empty size
    // comes back, meaning no limit. Above, 1000 × 900 is smaller than 1600 × 1050 and is returned
    // as it is.
    EXPECT_EQ(largest_image(answers, PixelSize { 1000, 900 }, TerminalSize { 100, 60 }), PixelSize {});
}

TEST(TerminalDetectionTest, TheQueriesEndWithTheDeviceAttributesAndMultiplexersAreKnown)
{
    // A terminal may stay silent on a query it does not know, but device attributes are answered
    // almost everywhere. Asked last, their reply shows that no earlier answer is still to come.
    // With both flags false that request is left alone.
    EXPECT_EQ(detection_queries(true, true), "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[14t\x1b[c");
    EXPECT_EQ(detection_queries(false, false), "\x1b[c");
    EXPECT_EQ(sixel_queries(), "\x1b[?1;1;0S\x1b[?2;1;0S\x1b[c");
    // Either argument is enough: a first one that is not empty, or a terminal name such as
    // "tmux-256color" or "screen". An empty string counts like a null pointer, and both arguments
    // may be null.
    EXPECT_TRUE(inside_multiplexer("/tmp/tmux-0/default,1,0", "xterm"));
    EXPECT_TRUE(inside_multiplexer(nullptr, "tmux-256color"));
    EXPECT_TRUE(inside_multiplexer(nullptr, "screen"));
    EXPECT_FALSE(inside_multiplexer("", "xterm-kitty"));
    EXPECT_FALSE(inside_multiplexer(nullptr, nullptr));
}

} // namespace
} // namespace ormit::platform::terminal
