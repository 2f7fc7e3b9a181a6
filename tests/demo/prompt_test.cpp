/*
 * Runs the demo's prompt on a fake machine with queued keys and checks the screen, the cursor and
 * the texts that result. Keys are queued before prompt or run is called, since the whole typing
 * happens inside that call. An answer either ends the program or becomes part of the ticker text,
 * and the cases show where that line is drawn. The last tests go through run to see how the
 * program ends.
 */
#include "demo/demo.hpp"

#include "demo/texts.hpp"
#include "screen/console.hpp"
#include "support/fake_machine.hpp"
#include "support/screen_text.hpp"

#include <gtest/gtest.h>

namespace ormit::demo {
namespace {

using ormit::testing::end_status_of;
using ormit::testing::FakeMachine;
using ormit::testing::screen_row;

// These 30 cells end at column 30 and typing starts at column 32. The blank between them shows up
// in a row's text only once something is typed after it.
const std::string prompt_row = "   Demo program. Return or No?";

// A text screen left with something on it, as a visitor's terminal would be.
struct PromptFixture {
    // The order matters: the screen is built on the machine and the demo on the screen, and
    // members are constructed from top to bottom.
    FakeMachine machine;
    Screen screen { machine };
    Demo demo { screen };
    PromptFixture()
    {
        // A mark in each row makes a missing clear visible in the rows the prompt does not write
        // to.
        for (int row = 1; row <= text_rows; ++row)
            screen.set_cell(row, 5, TextCell { '#', 7 });
    }
};

TEST(PromptTest, AsksAtRowTenColumnFourOnTheClearedScreen)
{
    PromptFixture f;
    std::vector<std::string> rows;
    TextCursor typing_starts {};
    // The screen is recorded from inside the call, while the prompt waits for a key, because
    // afterwards the state before the answer is gone.
    f.machine.on_next_key = [&](const Screen& s) {
        typing_starts = s.text_cursor();
        for (int row = 1; row <= text_rows; ++row)
            rows.push_back(screen_row(s, row));
    };
    f.machine.queue("\r");
    f.demo.prompt();
    EXPECT_EQ(typing_starts, (TextCursor { 10, 32 }));
    for (int row = 1; row <= text_rows; ++row)
        EXPECT_EQ(rows[static_cast<std::size_t>(row - 1)], row == 10 ? prompt_row : "") << row;
    // No new line after Return.
    EXPECT_EQ(f.screen.text_cursor(), (TextCursor { 10, 32 }));
}

TEST(PromptTest, OnlyAOneByteItemNOrNEndsTheProgram)
{
    struct Case {
        const char* typed;
        TextCursor cursor; // just after the typed text
    };
    // Leading blanks are skipped and a comma ends the item, so "N,more" still counts as N. The
    // cursor moves by all that was typed: six characters from column 32 lead to 38.
    for (const Case c : { Case { "N", { 10, 33 } }, Case { "n", { 10, 33 } }, Case { " N", { 10, 34 } },
             Case { "   n", { 10, 36 } }, Case { "N,more", { 10, 38 } } }) {
        SCOPED_TRACE(c.typed);
        PromptFixture f;
        f.machine.queue(c.typed);
        f.machine.queue("\r");
        EXPECT_EQ(end_status_of([&] { f.demo.prompt(); }), 0);
        // The text screen stays as it is: prompt and answer visible.
        EXPECT_EQ(screen_row(f.screen, 10), prompt_row + " " + c.typed);
        EXPECT_EQ(f.screen.text_cursor(), c.cursor);
        EXPECT_TRUE(f.screen.display_cursor_visible());
        EXPECT_FALSE(f.screen.is_graphics());
    }
}

TEST(PromptTest, OtherAnswersBecomeTheTickerText)
{
    const std::string head(ticker_head);
    const std::string tail(ticker_tail);
    struct Case {
        const char* typed;
        const char* item;
    };
    // Blanks after the text belong to the item: "N " has two bytes and therefore does not end the
    // program, and "  x  ,y" gives "x  ".
    for (const Case c : { Case { "N ", "N " }, Case { "No", "No" }, Case { "NO", "NO" }, Case { "n.", "n." },
             Case { "NN", "NN" }, Case { "Hello, world", "Hello" }, Case { "  x  ,y", "x  " } }) {
        SCOPED_TRACE(c.typed);
        PromptFixture f;
        f.machine.queue(c.typed);
        f.machine.queue("\r");
        f.demo.prompt();
        EXPECT_EQ(f.demo.user_text(), c.item);
        EXPECT_EQ(f.demo.ticker_text(), head + c.item + tail);
    }
}

TEST(PromptTest, AnEmptyAnswerTakesTheBuiltInTextAfterTheTickerIsBuilt)
{
    // In "  ,N" the first item is empty, and the N after the comma is not taken as the answer.
    for (const char* typed : { "", "   ", ",x", "  ,N" }) {
        SCOPED_TRACE(typed);
        PromptFixture f;
        f.machine.queue(typed);
        f.machine.queue("\r");
        f.demo.prompt();
        EXPECT_EQ(f.demo.user_text(), default_text);
        EXPECT_EQ(f.demo.user_text().size(), 105U);
        // The ticker was joined while the answer was still empty, so the 105 bytes of the built-in
        // text are not in it yet.
        EXPECT_EQ(f.demo.ticker_text(), std::string(ticker_head) + std::string(ticker_tail));
        EXPECT_EQ(f.demo.ticker_text().size(), 38U);
    }
}

TEST(PromptTest, TickerTextIsThirtyEightBytesPlusTheAnswer)
{
    for (const std::size_t length : { 1U, 40U, 255U }) {
        PromptFixture f;
        f.machine.queue(std::string(length, 'z'));
        f.machine.queue(std::string(10, 'w')); // beyond 255 bytes when length is 255
        f.machine.queue("\r");
        f.demo.prompt();
        // Input stops at 255 bytes: 255 z and 10 w keep just the z, and the ticker then has 38 +
        // 255 = 293 bytes.
        const std::size_t taken = std::min<std::size_t>(length + 10, 255);
        EXPECT_EQ(f.demo.user_text().size(), taken);
        EXPECT_EQ(f.demo.ticker_text().size(), 38 + taken);
    }
}

TEST(PromptTest, OnTheGraphicsScreenThePromptIsDrawnAndTypingWrapsToRowEleven)
{
    PromptFixture f;
    f.screen.set_screen_mode(1, 0);
    f.screen.set_colours(0, 0, {});
    // Every pixel is painted first, so row 9 reads as empty only if the prompt clears the graphics
    // screen too.
    for (int y = 0; y < screen_height; ++y)
        f.screen.fill_span(y, 0, screen_width - 1, 1);
    f.machine.queue("abcdefghij\r");
    f.demo.prompt();
    EXPECT_EQ(screen_row(f.screen, 9), "");
    // The screen is 40 columns wide here. Columns 32 to 40 hold nine letters, and the tenth goes
    // to column 1 of row 11.
    EXPECT_EQ(screen_row(f.screen, 10), prompt_row + " abcdefghi");
    EXPECT_EQ(screen_row(f.screen, 11), "j");
    EXPECT_EQ(f.screen.text_cursor(), (TextCursor { 11, 2 }));
    EXPECT_EQ(f.demo.user_text(), "abcdefghij");
}

TEST(PromptTest, TheTextsHaveTheirBytes)
{
    EXPECT_EQ(banner_text.substr(8, 9), "\x8A\x8E\x8C\x8F\x9C\x9E\x92\x85\x90");
    // The same 17 bytes stand at offsets 8 and 31. The second run ends at 31 + 17 = 48, and from
    // there on npos means that nothing but dots follows.
    EXPECT_EQ(banner_text.substr(31, 17), banner_text.substr(8, 17));
    EXPECT_EQ(banner_text.find_first_not_of('.', 48), std::string_view::npos);
    EXPECT_EQ(ticker_head.find("Computer"), 11U);
    EXPECT_EQ(ticker_tail.find("Ormit"), 6U);
    EXPECT_EQ(default_text.find("Personal"), 12U);
}

TEST(PromptTest, AnswerNAtTheFirstPromptEndsTheRunWithStatusZero)
{
    PromptFixture f;
    f.machine.queue("N\r");
    EXPECT_EQ(f.demo.run(), 0);
    EXPECT_EQ(screen_row(f.screen, 10), prompt_row + " N");
    EXPECT_TRUE(f.machine.given_back);
    // An ordinary end leaves no message behind.
    EXPECT_EQ(f.machine.last_report, "");
}

TEST(PromptTest, AClosedKeyboardEndsTheRunWithStatusZero)
{
    PromptFixture f;
    // No Return is queued, so the keys run out in the middle of the answer; what was typed stays
    // on the screen.
    f.machine.queue("ab");
    EXPECT_EQ(f.demo.run(), 0);
    EXPECT_EQ(screen_row(f.screen, 10), prompt_row + " ab");
}

} // namespace
} // namespace ormit::demo
