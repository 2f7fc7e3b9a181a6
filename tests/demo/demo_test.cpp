#include "demo/demo.hpp"

#include "demo/texts.hpp"
#include "support/fake_machine.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace ormit::demo {
namespace {

struct DemoFixture {
    testing::FakeMachine machine;
    Screen screen { machine };
    Demo demo { screen };

    // Answers the prompt with text and Return and draws the still picture.
    void answer_and_draw(std::string_view text)
    {
        machine.queue(text);
        machine.queue("\r");
        demo.prompt();
        demo.draw_scene();
    }
};

std::vector<std::uint8_t> screen_bytes_of(const Screen& screen)
{
    return { screen.bytes().begin(), screen.bytes().end() };
}

TEST(SceneTest, StillPictureKeepsItsLandmarks)
{
    DemoFixture f;
    f.answer_and_draw("");
    const Screen& s = f.screen;

    struct Area {
        // The pixels left..right of rows top..bottom.
        int left;
        int top;
        int right;
        int bottom;
        int colour;
        const char* what;
    };
    const Area areas[] {
        // All five ellipses share their leftmost and rightmost points.
        { 50, 83, 50, 83, 2, "the ellipses' leftmost point" },
        { 210, 83, 210, 83, 2, "the ellipses' rightmost point" },
        { 80, 1, 124, 30, 0, "the figure's place, erased: only the logo block keeps it" },
        { 0, 190, screen_width - 1, screen_height - 1, 1, "the ground line and the strip below, wall to wall" },
        // The frame: two-pixel right side, top and bottom sides, the extra pixel.
        { 212, 50, 213, 116, 2, "the frame's right side" },
        { 180, 49, 180, 49, 2, "the frame's extra pixel" },
        // Its paint stays inside: colour 3 between frame and disc,
        // background outside.
        { 192, 54, 192, 54, 3, "paint at the top of the frame" },
        { 205, 110, 205, 110, 3, "paint at the bottom of the frame" },
        { 214, 80, 214, 80, 0, "right of the frame" },
        { 192, 48, 192, 48, 0, "above the frame" },
        { 192, 118, 192, 118, 0, "below the frame" },
        { 300, 20, 300, 20, 0, "the sky" },
        // Bands 1, 3, 1, 3 from the outside in along the vertical through
        // the centre, outlines in colour 2.
        { 130, 45, 130, 45, 1, "the outer band" },
        { 130, 53, 130, 53, 3, "the second band" },
        { 130, 61, 130, 61, 1, "the third band" },
        { 130, 69, 130, 69, 3, "the fourth band" },
        { 104, 80, 104, 80, 0, "the dots, cells 14..24 of row 11 in colour 3 on 0" },
    };
    for (const Area& area : areas) {
        for (int y = area.top; y <= area.bottom; ++y) {
            for (int x = area.left; x <= area.right; ++x)
                ASSERT_EQ(s.read_pixel(x, y), area.colour) << area.what << " at " << x << "," << y;
        }
    }

    EXPECT_EQ(s.graphics_cursor(), (ScreenPoint { 0, 191 }));
    EXPECT_EQ(s.text_cursor(), (TextCursor { 12, 1 }));
}

TEST(SceneTest, CapturedBlocksHaveTheirSizesAndBlankIsAllZero)
{
    DemoFixture f;
    f.answer_and_draw("");
    const Demo& d = f.demo;
    EXPECT_EQ(d.blank_block().width(), 45);
    EXPECT_EQ(d.blank_block().height(), 30);
    EXPECT_EQ(d.logo_block().width(), 51);
    EXPECT_EQ(d.logo_block().height(), 22);
    EXPECT_EQ(d.hill_block().width(), 57);
    EXPECT_EQ(d.hill_block().height(), 42);
    const auto& blank = d.blank_block().bytes;
    EXPECT_TRUE(
        std::all_of(blank.begin() + 4, blank.begin() + block_size_bytes(45, 30), [](auto b) { return b == 0; }));
    // The figure is in the logo block: something of colour 3 inside.
    const auto& logo = d.logo_block().bytes;
    EXPECT_TRUE(std::any_of(logo.begin() + 4, logo.begin() + block_size_bytes(51, 22), [](auto b) { return b != 0; }));
}

TEST(SceneTest, TheNineArcsOfTheFigureCloseAnOutlineThatHoldsItsPaint)
{
    DemoFixture f;
    f.answer_and_draw("");
    // The logo block is (80,1)-(130,22) as the figure left it: its paint of
    // colour 3 from (100,10) inside, the corners of the block outside the
    // outline untouched. An open outline lets the paint out over the screen.
    testing::GraphicsFixture shown;
    put_block(shown.screen, 0, 0, f.demo.logo_block(), PutAction::Replace);
    EXPECT_EQ(shown.screen.read_pixel(100 - 80, 10 - 1), 3);
    for (const auto& [x, y] : { std::pair { 0, 0 }, std::pair { 50, 0 }, std::pair { 0, 21 }, std::pair { 50, 21 } })
        EXPECT_EQ(shown.screen.read_pixel(x, y), 0) << x << "," << y;
    for (int y = 0; y <= 30; ++y) {
        for (const int x : { 0, 79, 131, 319 })
            ASSERT_EQ(f.screen.read_pixel(x, y), 0) << x << "," << y;
    }
}

TEST(SceneTest, PictureIsTheSameWhateverWasTypedAndOnEveryRound)
{
    DemoFixture first;
    first.answer_and_draw("");
    const auto reference = screen_bytes_of(first.screen);

    DemoFixture typed;
    typed.answer_and_draw("Hello, world");
    EXPECT_EQ(screen_bytes_of(typed.screen), reference);

    // A second round starts on the graphics screen after the start-over.
    DemoFixture rounds;
    rounds.answer_and_draw("x");
    rounds.demo.run_frames();
    rounds.answer_and_draw("");
    EXPECT_EQ(screen_bytes_of(rounds.screen), reference);
}

// What one cycle did, frame by frame: the frames whose window was empty (the
// text was extended there) with the new length, and the frame it started over in.
struct CycleLog {
    std::map<int, std::size_t> extensions;
    int start_over_frame = 0;
    std::map<int, std::vector<std::uint8_t>> screens; // frame -> the screen after that frame
};

// True when the cells of row 11 from column first on hold the glyphs of text
// in colour 3 on colour 0.
bool row_11_shows(const std::vector<std::uint8_t>& bytes, int first, std::string_view text)
{
    testing::GraphicsFixture scratch;
    for (std::size_t i = 0; i < text.size(); ++i)
        scratch.screen.draw_glyph(11, first + static_cast<int>(i), static_cast<std::uint8_t>(text[i]));
    for (int line = 80; line < 88; ++line) {
        for (int column = first; column < first + static_cast<int>(text.size()); ++column) {
            for (int b = 0; b < 2; ++b) {
                const auto at = static_cast<std::size_t>(line * bytes_per_row + (column - 1) * 2 + b);
                if (bytes[at] != scratch.screen.bytes()[at])
                    return false;
            }
        }
    }
    return true;
}

CycleLog run_cycle(std::string_view answer)
{
    DemoFixture f;
    CycleLog log;
    f.machine.on_pause = [&](const Screen& screen) {
        const int frame = static_cast<int>(f.demo.frame());
        if (f.demo.ticker_window().empty())
            log.extensions[frame] = f.demo.ticker_text().size();
        // The screen as it stands after the previous frame.
        log.screens[frame - 1] = screen_bytes_of(screen);
    };
    f.answer_and_draw(answer);
    f.demo.run_frames();
    log.start_over_frame = static_cast<int>(f.demo.frame());
    if (f.demo.ticker_window().empty() && f.demo.ticker_text().size() > 210)
        log.extensions[log.start_over_frame] = f.demo.ticker_text().size();
    return log;
}

TEST(CycleTest, ExtensionsAndStartOverFollowTheAnswersLength)
{
    struct Case {
        std::size_t length;
        std::map<int, std::size_t> extensions;
        int start_over;
    };
    const auto frames = [](std::size_t length) {
        const int l = static_cast<int>(length);
        const auto n = static_cast<std::size_t>(l);
        if (l == 0)
            return Case { 0, { { 39, 202 }, { 203, 366 } }, 203 };
        if (l <= 18)
            return Case { n, { { 39 + l, 97 + 2 * n }, { 98 + 2 * l, 156 + 3 * n }, { 157 + 3 * l, 215 + 4 * n } },
                157 + 3 * l };
        if (l <= 56)
            return Case { n, { { 39 + l, 97 + 2 * n }, { 98 + 2 * l, 156 + 3 * n } }, 98 + 2 * l };
        return Case { n, { { 39 + l, 97 + 2 * n } }, 39 + l };
    };
    for (const std::size_t length : { 0U, 1U, 18U, 19U, 56U, 57U, 225U }) {
        Case expected = frames(length);
        if (length == 225)
            expected.extensions.clear(); // frame 264 starts over before its ticker step

        const CycleLog log = run_cycle(std::string(length, 'a'));
        EXPECT_EQ(log.extensions, expected.extensions) << "answer of " << length << " bytes";
        EXPECT_EQ(log.start_over_frame, expected.start_over) << "answer of " << length << " bytes";
    }
}

TEST(CycleTest, LongAnswersStartOverWhereTheHillWouldNoLongerFit)
{
    for (const std::size_t length : { 226U, 255U }) {
        const CycleLog log = run_cycle(std::string(length, 'a'));
        EXPECT_EQ(log.start_over_frame, 264) << "answer of " << length << " bytes";
        // The window never ran out: no extension happened.
        EXPECT_TRUE(log.extensions.empty()) << "answer of " << length << " bytes";
    }
}

TEST(CycleTest, TickerWindowShowsTheTextOneByteFurtherEachFrame)
{
    const CycleLog log = run_cycle("");
    // Frames 1..5 leave the eleven dots at columns 14..24.
    EXPECT_TRUE(row_11_shows(log.screens.at(5), 14, "..........."));
    EXPECT_FALSE(row_11_shows(log.screens.at(5), 11, "......Computer"));
    EXPECT_TRUE(row_11_shows(log.screens.at(6), 11, "......Computer"));
    // Frame 38 prints only the last byte; the cells to its right keep it.
    EXPECT_TRUE(row_11_shows(log.screens.at(38), 11, ".............."));
    // Frame 39 prints nothing; frame 40 begins at the second byte of the
    // appended text, so the first byte of the built-in text is never shown.
    EXPECT_TRUE(row_11_shows(log.screens.at(39), 11, ".............."));
    EXPECT_TRUE(row_11_shows(log.screens.at(40), 11, default_text.substr(1, 14)));
    // The banner begins at byte 144 of the extended text: frame 150 shows its
    // bytes from the seventh on, Cyrillic letters included.
    EXPECT_TRUE(row_11_shows(log.screens.at(150), 11, banner_text.substr(6, 14)));
}

TEST(CycleTest, KeysTypedDuringTheAnimationAnswerTheNextPrompt)
{
    testing::FakeMachine machine;
    machine.queue("\r");
    machine.on_pause = [&](const Screen&) {
        if (machine.pauses == 100)
            machine.queue("N\r");
    };
    Screen screen(machine);
    Demo demo(screen);
    EXPECT_EQ(demo.run(), 0);
    // One whole cycle ran; the queued N ended the program at the second prompt.
    EXPECT_EQ(machine.pauses, 202);
    EXPECT_TRUE(machine.given_back);
    EXPECT_FALSE(screen.is_graphics());
}

} // namespace
} // namespace ormit::demo
