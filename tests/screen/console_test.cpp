/*
 * Checks the text console from the caller's side: placing the cursor, printing, starting new
 * lines, editing an input line and splitting it into items. Nearly all tests put a Screen on a
 * fake machine, set the cursor, make one or more calls and read back the cursor, the cells or
 * pixels and the line buffer. Keys must be queued before input_line runs, since it takes them from
 * the machine until Return. Hooks on the machine look at the screen while the editor waits for a
 * key, which the final state cannot show. The line that input_line leaves in the buffer is what
 * next_text_item then reads, piece by piece.
 */
#include "screen/console.hpp"

#include "support/fake_machine.hpp"
#include "support/screen_text.hpp"

#include <gtest/gtest.h>

#include <random>

namespace ormit {
namespace {

using testing::end_status_of;
using testing::error_of;
using testing::FakeMachine;
using testing::GraphicsFixture;
using testing::screen_row;

constexpr auto illegal = ErrorNumber::IllegalFunctionCall;

// A text screen of the given width with the cursor at row 1, column 1.
struct TextFixture {
    // Must stay declared before the screen: members are built in this order, and the screen is
    // constructed from the machine.
    FakeMachine machine;
    Screen screen;
    explicit TextFixture(AdapterMode mode = AdapterMode::Text80)
        : machine(StartupDisplay { mode, TextCursor { 1, 1 } })
        , screen(machine)
    {
    }
};

// Each row begins with a letter that names it.
void label_rows(Screen& screen)
{
    // Row 1 gets "a" and row 25 gets "y". After a scroll by one, row r therefore shows 'a' + r,
    // the letter that row r + 1 had. A single letter at column 1 stays clear of the last column,
    // so labelling row 25 does not itself scroll the screen.
    for (int row = 1; row <= text_rows; ++row) {
        locate(screen, static_cast<std::int16_t>(row), 1);
        write_text(screen, std::string(1, static_cast<char>('a' + row - 1)));
    }
}

TEST(LocateTest, RowsAndColumnsOutsideTheGridAreRefusedAndTheCursorStays)
{
    // An empty optional stands for an argument left out, which keeps the cursor's present row or
    // column.
    struct Case {
        std::optional<std::int16_t> row;
        std::optional<std::int16_t> column;
        bool accepted;
    };
    for (const int width : { 80, 40 }) {
        const auto w = static_cast<std::int16_t>(width);
        // The bounds are tried from both sides: rows 0 and 26 and columns 0 and w + 1 are refused,
        // rows 1 and 25 and column w are accepted. One bad argument is enough for a refusal, even
        // when the other is left out.
        const Case cases[] = {
            // clang-format off
            { 1, 1, true }, { 25, 1, true }, { 10, w, true }, { {}, 5, true }, { 7, {}, true }, { {}, {}, true },
            { 0, 1, false }, { 26, 1, false }, { 1, 0, false }, { 1, static_cast<std::int16_t>(w + 1), false },
            { -1, 1, false }, { {}, 0, false }, { 0, {}, false },
            // clang-format on
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                << width << " columns, row " << c.row.value_or(-99) << " column " << c.column.value_or(-99));
            TextFixture f(width == 80 ? AdapterMode::Text80 : AdapterMode::Text40);
            // A start away from row 1, column 1 makes kept values visible: from here a lone column
            // 5 must give (3, 5) and a lone row 7 must give (7, 4). A refused call must leave (3,
            // 4) whole, not half updated.
            f.screen.set_text_cursor(TextCursor { 3, 4 });
            const auto error = error_of([&] { locate(f.screen, c.row, c.column); });
            if (c.accepted) {
                EXPECT_EQ(error, std::nullopt);
                EXPECT_EQ(f.screen.text_cursor(), (TextCursor { c.row.value_or(3), c.column.value_or(4) }));
            } else {
                EXPECT_EQ(error, illegal);
                EXPECT_EQ(f.screen.text_cursor(), (TextCursor { 3, 4 }));
            }
        }
    }
}

TEST(LocateTest, RowTwentyFiveBelongsToTheKeyLineWhileItIsShown)
{
    TextFixture f;
    // The cursor goes to row 25 before the key line is switched on, so that the call without a row
    // below has row 25 to inherit.
    f.screen.set_text_cursor(TextCursor { 25, 4 });
    f.screen.key_line_on();
    EXPECT_EQ(error_of([&] { locate(f.screen, 25, 1); }), illegal);
    // The row kept from the cursor counts too.
    EXPECT_EQ(error_of([&] { locate(f.screen, {}, 9); }), illegal);
    EXPECT_EQ(f.screen.text_cursor(), (TextCursor { 25, 4 }));
    // Row 24 with the same column is accepted, which shows that the refusals above come from the
    // row alone.
    EXPECT_EQ(error_of([&] { locate(f.screen, 24, 9); }), std::nullopt);
}

TEST(LocateTest, OnTheGraphicsScreenColumnFortyIsTheLast)
{
    // The key line is not switched on here, so row 25 is open to the cursor.
    GraphicsFixture f;
    EXPECT_EQ(error_of([&] { locate(f.screen, 25, 40); }), std::nullopt);
    EXPECT_EQ(error_of([&] { locate(f.screen, 1, 41); }), illegal);
}

TEST(PrintTextTest, FitRuleAndWrap)
{
    struct Case {
        const char* what;
        TextCursor start;
        std::size_t length;
        TextCursor first_byte; // where the first byte lands
        TextCursor end;
    };
    // Text stays on the row if its last byte lands on column 40 or before. Ten bytes from column
    // 31 end at column 40 and stay, and the cursor moves on to the next row at once. Ten bytes
    // from column 32 would end at 41, so they start on a new row. The rule holds at column 1 as
    // well: 45 bytes leave row 3 empty, fill row 4 and put five on row 5, which ends at column 6.
    const Case cases[] = {
        { "fits", { 11, 11 }, 14, { 11, 11 }, { 11, 25 } },
        { "empty text stays put", { 11, 11 }, 0, { 11, 11 }, { 11, 11 } },
        { "fills the rest of the row exactly", { 11, 31 }, 10, { 11, 31 }, { 12, 1 } },
        { "one byte too many starts a new row", { 11, 32 }, 10, { 12, 1 }, { 12, 11 } },
        { "longer than the row at column 1", { 3, 1 }, 45, { 4, 1 }, { 5, 6 } },
        { "a whole row at column 1", { 3, 1 }, 40, { 3, 1 }, { 4, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphicsFixture f;
        f.screen.set_text_cursor(c.start);
        print_text(f.screen, TextString(c.length, 'X'));
        EXPECT_EQ(f.screen.text_cursor(), c.end);
        // Empty text leaves no X on the screen to look for. Otherwise the first X must be at the
        // cursor's column less one, as columns count from 1 and string positions from 0.
        if (c.length > 0) {
            const std::string row = screen_row(f.screen, c.first_byte.row);
            EXPECT_EQ(row.find('X'), static_cast<std::size_t>(c.first_byte.column - 1));
        }
    }
}

TEST(PrintTextTest, NewLineAfterAFullRowLeavesAnEmptyRow)
{
    // The ten digits fill columns 31 to 40, so printing already moves the cursor to row 12, column
    // 1. The new line then goes on from there to row 13, and row 12 stays empty.
    GraphicsFixture f;
    f.screen.set_text_cursor(TextCursor { 11, 31 });
    print_text(f.screen, "0123456789");
    new_line(f.screen);
    EXPECT_EQ(f.screen.text_cursor(), (TextCursor { 13, 1 }));

    // By contrast, empty text does not move the cursor, so the new line advances by one row only.
    f.screen.set_text_cursor(TextCursor { 5, 5 });
    print_text(f.screen, "");
    new_line(f.screen);
    EXPECT_EQ(f.screen.text_cursor(), (TextCursor { 6, 1 }));
}

TEST(PrintTextTest, TextModeCellsTakeTheBytesAndTheAttribute)
{
    TextFixture f;
    f.screen.set_text_attribute(0x1E);
    // Two bytes from column 79 just fill the row of 80. The cursor wraps to row 3, column 1, which
    // is where the next print begins.
    f.screen.set_text_cursor(TextCursor { 2, 79 });
    print_text(f.screen, "ab");
    EXPECT_EQ(f.screen.cell(2, 79), (TextCell { 'a', 0x1E }));
    EXPECT_EQ(f.screen.cell(2, 80), (TextCell { 'b', 0x1E }));
    EXPECT_EQ(f.screen.text_cursor(), (TextCursor { 3, 1 }));
    // Bytes above 127 are characters of code page 866 too.
    print_text(f.screen, "\x8A\xFF");
    EXPECT_EQ(f.screen.cell(3, 1).code, 0x8A);
    EXPECT_EQ(f.screen.cell(3, 2).code, 0xFF);
}

TEST(NewLineTest, TextModeScrollsRowsTwoToTwentyFourAndKeepsRowTwentyFive)
{
    for (const int from_row : { 24, 25 }) {
        SCOPED_TRACE(from_row);
        TextFixture f;
        label_rows(f.screen);
        // The attribute changes only after the labels are written, so 0x70 on row 24 can come only
        // from the scroll that cleared it.
        f.screen.set_text_attribute(0x70);
        f.screen.set_text_cursor(TextCursor { from_row, 7 });
        new_line(f.screen);
        EXPECT_EQ(f.screen.text_cursor(), (TextCursor { 24, 1 }));
        // Row 1 now shows "b" and row 23 shows "x". The "a" has left the screen, and the "y" of
        // row 25 has not moved up.
        for (int row = 1; row <= 23; ++row)
            ASSERT_EQ(screen_row(f.screen, row), std::string(1, static_cast<char>('a' + row))) << row;
        EXPECT_EQ(screen_row(f.screen, 24), "");
        EXPECT_EQ(f.screen.cell(24, 1).attribute, 0x70);
        EXPECT_EQ(screen_row(f.screen, 25), "y");
    }
}

TEST(NewLineTest, GraphicsScrollsRowsTwoToTwentyFiveAndClearsRowTwentyFive)
{
    for (const int from_row : { 24, 25 }) {
        SCOPED_TRACE(from_row);
        GraphicsFixture f;
        label_rows(f.screen);
        f.screen.set_text_cursor(TextCursor { from_row, 7 });
        new_line(f.screen);
        EXPECT_EQ(f.screen.text_cursor(), (TextCursor { 24, 1 }));
        // Unlike in text mode, row 25 moves too: row 24 shows its "y", although the cursor stands
        // on that row.
        for (int row = 1; row <= 24; ++row)
            ASSERT_EQ(screen_row(f.screen, row), std::string(1, static_cast<char>('a' + row))) << row;
        // Character rows are 8 pixels high, so row 25 begins at y = (25 - 1) * 8 = 192. Its pixels
        // must all be colour 0.
        for (int y = 192; y < screen_height; ++y) {
            for (int x = 0; x < screen_width; ++x)
                ASSERT_EQ(f.screen.read_pixel(x, y), 0);
        }
    }
}

TEST(NewLineTest, AboveRowTwentyFourTheCursorMovesDown)
{
    TextFixture f;
    label_rows(f.screen);
    f.screen.set_text_cursor(TextCursor { 23, 9 });
    new_line(f.screen);
    EXPECT_EQ(f.screen.text_cursor(), (TextCursor { 24, 1 }));
    // Row 1 still has its label, so the move from row 23 to row 24 did not scroll.
    EXPECT_EQ(screen_row(f.screen, 1), "a");
}

TEST(InputLineTest, PromptAndQuestionMarkAreWrittenWithoutTheFitRule)
{
    GraphicsFixture f;
    f.machine.queue("ok\r");
    f.screen.set_text_cursor(TextCursor { 3, 35 });
    input_line(f.screen, "Question", { .question_mark = true, .stay_on_line = true });
    // The prompt does not fit the rest of row 3 and is wrapped, not moved.
    EXPECT_EQ(screen_row(f.screen, 3), std::string(34, ' ') + "Questi");
    // Six letters of the prompt fill columns 35 to 40. On row 4, "on" takes columns 1 and 2, the
    // question mark and its blank 3 and 4, and the typed text 5 and 6, which leaves the cursor at
    // column 7.
    EXPECT_EQ(screen_row(f.screen, 4), "on? ok");
    EXPECT_EQ(f.screen.text_cursor(), (TextCursor { 4, 7 }));
    EXPECT_EQ(f.screen.line_buffer().bytes, "ok");
}

TEST(InputLineTest, WithoutStayOnLineANewLineFollows)
{
    TextFixture f;
    f.machine.queue("ab\r");
    f.screen.set_text_cursor(TextCursor { 5, 5 });
    input_line(f.screen, "", { .question_mark = false, .stay_on_line = false });
    EXPECT_EQ(f.screen.text_cursor(), (TextCursor { 6, 1 }));
    // With an empty prompt and no question mark nothing is written before the input, so the typed
    // text begins right at column 5.
    EXPECT_EQ(screen_row(f.screen, 5), "    ab");
}

TEST(LineEditorTest, EveryKeyOfTheTable)
{
    const Key left = code_key(KeyCode::Left);
    struct Case {
        const char* what;
        std::vector<Key> keys; // Return follows
        std::string line;
    };
    // The cast to an unsigned byte keeps characters above 127 from reaching char_key as negative
    // values where char is signed.
    const auto chars = [](std::string_view text) {
        std::vector<Key> keys;
        for (const char c : text)
            keys.push_back(char_key(static_cast<std::uint8_t>(c)));
        return keys;
    };
    const auto join = [](std::vector<Key> a, const std::vector<Key>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Some literals are split after a hex escape because the letter that follows (a, b or d) is
    // itself a hex digit and would be read as part of the escape. Cases with arrow or function
    // keys go through join, since such keys cannot be written in a string.
    const Case cases[] = {
        { "printable characters", chars("Hello, world ~!"), "Hello, world ~!" },
        { "Return alone", {}, "" },
        { "Backspace removes the last byte", chars("abc\bd"), "abd" },
        { "the Left arrow is a Backspace", join(chars("abc"), { left, char_key('d') }), "abd" },
        { "Backspace on an empty line", chars("\b\ba"), "a" },
        { "the Left arrow on an empty line", join({ left }, chars("a")), "a" },
        { "Esc removes the whole line",
            chars("abc\x1b"
                  "d"),
            "d" },
        { "Esc on an empty line",
            chars("\x1b"
                  "a"),
            "a" },
        { "control characters are ignored",
            chars("a\t\n\x01\x07\x1f\x7f"
                  "b"),
            "ab" },
        { "bytes above 126 are ignored",
            join(chars("a"), { char_key(0x80), char_key(0x8A), char_key(0xFF), char_key('b') }), "ab" },
        { "keys without a character are ignored",
            join(chars("a"),
                { code_key(KeyCode::Right), code_key(KeyCode::Up), code_key(KeyCode::Delete), code_key(KeyCode::Home),
                    code_key(KeyCode::F1), code_key(KeyCode::F12), code_key(KeyCode::Other), char_key('b') }),
            "ab" },
        { "a character 0 without a key code is ignored", join(chars("a"), { char_key(0), char_key('b') }), "ab" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextFixture f;
        for (const Key key : c.keys)
            f.machine.queue(key);
        f.machine.queue("\r");
        f.screen.set_text_cursor(TextCursor { 2, 1 });
        input_line(f.screen, "P", { .question_mark = true, .stay_on_line = true });
        EXPECT_EQ(f.screen.line_buffer().bytes, c.line);
        // The read position must be back at 0, so that next_text_item starts at the beginning of
        // the new line.
        EXPECT_EQ(f.screen.line_buffer().read_position, 0U);
        // screen_row gives no trailing blanks, so an empty line shows "P?" without the blank that
        // follows the question mark.
        EXPECT_EQ(screen_row(f.screen, 2), c.line.empty() ? "P?" : "P? " + c.line);
        // "P? " takes columns 1 to 3 and typing starts at column 4: "abd" leaves the cursor at 4 +
        // 3 = 7.
        EXPECT_EQ(f.screen.text_cursor(), (TextCursor { 2, static_cast<int>(4 + c.line.size()) }));
    }
}

TEST(LineEditorTest, TakesAtMostTwoHundredFiftyFiveBytes)
{
    // Of 300 bytes the first 255 are kept and 45 are dropped. The Backspace then removes a kept
    // byte, leaving 254; if dropped bytes were still counted, it would remove one of those
    // instead.
    TextFixture f;
    f.machine.queue(std::string(300, 'x'));
    f.machine.queue("\b\r");
    input_line(f.screen, "", { .question_mark = false, .stay_on_line = true });
    EXPECT_EQ(f.screen.line_buffer().bytes, std::string(254, 'x'));
    // 254 bytes from row 1, column 1: three full rows and 14 on the fourth.
    EXPECT_EQ(screen_row(f.screen, 3), std::string(80, 'x'));
    EXPECT_EQ(screen_row(f.screen, 4), std::string(14, 'x'));
    EXPECT_EQ(f.screen.text_cursor(), (TextCursor { 4, 15 }));

    // Here the line is filled without a Backspace: the 256th "y" and the "z" are both dropped, and
    // Return still ends the line. 255 bytes are three rows of 80 and 15 on the fourth.
    TextFixture full;
    full.machine.queue(std::string(256, 'y'));
    full.machine.queue("z\r");
    input_line(full.screen, "", { .question_mark = false, .stay_on_line = true });
    EXPECT_EQ(full.screen.line_buffer().bytes, std::string(255, 'y'));
    EXPECT_EQ(screen_row(full.screen, 4), std::string(15, 'y'));
}

TEST(LineEditorTest, ErasingCrossesWrappedRows)
{
    struct Case {
        const char* what;
        bool graphics;
    };
    for (const Case c : { Case { "text", false }, Case { "graphics", true } }) {
        SCOPED_TRACE(c.what);
        FakeMachine machine;
        Screen screen(machine);
        if (c.graphics)
            screen.set_screen_mode(1, 0);
        const int width = screen.text_columns();
        // "a" lands in the last column but one, "b" in the last, and "c" on row 3. The second
        // Backspace must therefore step back over the row's end to remove "b".
        screen.set_text_cursor(TextCursor { 2, width - 1 });
        std::optional<TextCursor> after_erase;
        int waits = 0;
        machine.on_next_key = [&](const Screen& s) {
            // The hook runs before each key is handed over, so the fifth wait comes after four
            // keys.
            if (++waits == 5) // after "abc" and one Backspace
                after_erase = s.text_cursor();
        };
        machine.queue("abc\b\bX\r");
        input_line(screen, "", { .question_mark = false, .stay_on_line = true });
        EXPECT_EQ(after_erase, (TextCursor { 3, 1 }));
        EXPECT_EQ(screen.line_buffer().bytes, "aX");
        EXPECT_EQ(screen_row(screen, 2), std::string(static_cast<std::size_t>(width - 2), ' ') + "aX");
        EXPECT_EQ(screen_row(screen, 3), "");
        // "X" takes the last column in place of "b", and the cursor wraps to row 3 once more.
        EXPECT_EQ(screen.text_cursor(), (TextCursor { 3, 1 }));
    }
}

TEST(LineEditorTest, EscErasesAcrossRowsBackToThePrompt)
{
    GraphicsFixture f;
    f.machine.queue(std::string(50, 'q'));
    f.machine.queue("\x1b"
                    "ok\r");
    // "Demo? " takes columns 4 to 9, so 31 of the 50 letters fit on row 10 and 19 go on to row 11.
    // Esc has to clear both parts and stop at the prompt, where "ok" is then typed.
    f.screen.set_text_cursor(TextCursor { 10, 4 });
    input_line(f.screen, "Demo", { .question_mark = true, .stay_on_line = true });
    EXPECT_EQ(screen_row(f.screen, 10), "   Demo? ok");
    EXPECT_EQ(screen_row(f.screen, 11), "");
    EXPECT_EQ(screen_row(f.screen, 12), "");
}

TEST(LineEditorTest, TextModeShowsTheDisplayCursorOnlyWhileEditing)
{
    TextFixture f;
    std::vector<bool> visible;
    f.machine.on_next_key = [&](const Screen& s) { visible.push_back(s.display_cursor_visible()); };
    f.machine.queue("ab\b\r");
    EXPECT_FALSE(f.screen.display_cursor_visible());
    input_line(f.screen, "", { .question_mark = false, .stay_on_line = true });
    // One entry for each wait: before "a", "b", Backspace and Return. The checks before and after
    // the call show that the cursor is hidden outside editing.
    EXPECT_EQ(visible, (std::vector<bool> { true, true, true, true }));
    EXPECT_FALSE(f.screen.display_cursor_visible());
}

TEST(LineEditorTest, GraphicsMarksTheCursorCellInvertedAndTakesTheMarkAway)
{
    GraphicsFixture f;
    std::vector<std::string> rows;
    std::vector<bool> mark_at_cursor;
    // Runs before each of the six keys, so every entry shows the screen as the key before it left
    // it. The cell at the cursor is also tested pixel by pixel: its left edge is 8 * (column - 1),
    // its top 8 * (row - 1), and all 64 pixels must have colour 3.
    f.machine.on_next_key = [&](const Screen& s) {
        rows.push_back(screen_row(s, 10));
        const TextCursor at = s.text_cursor();
        bool all_three = true;
        for (int j = 0; j < 8; ++j) {
            for (int i = 0; i < 8; ++i)
                all_three = all_three && s.read_pixel(8 * (at.column - 1) + i, 8 * (at.row - 1) + j) == 3;
        }
        mark_at_cursor.push_back(all_three);
    };
    f.machine.queue("ab\b\x1b"
                    "c\r");
    f.screen.set_text_cursor(TextCursor { 10, 4 });
    input_line(f.screen, "P", { .question_mark = true, .stay_on_line = true });

    // One inverted blank cell (all colour 3, read as a full block) at the
    // cursor, never a stale one.
    const std::string mark = "\u2588";
    EXPECT_EQ(rows,
        (std::vector<std::string> { "   P? " + mark, "   P? a" + mark, "   P? ab" + mark, "   P? a" + mark,
            "   P? " + mark, "   P? c" + mark }));
    EXPECT_EQ(mark_at_cursor, std::vector<bool>(6, true));
    EXPECT_EQ(screen_row(f.screen, 10), "   P? c");
}

TEST(LineEditorTest, MarkIsTakenAwayWhenTheKeyboardCloses)
{
    GraphicsFixture f;
    std::string row_at_end;
    // No Return is queued, so the run ends inside input_line once "hi" is used up. The row is read
    // in this hook, at the ending; a mark left behind would show as a full block after "hi".
    f.machine.on_ending = [&](const Screen& s) { row_at_end = screen_row(s, 1); };
    f.machine.queue("hi");
    EXPECT_EQ(end_status_of([&] { input_line(f.screen, "", { .question_mark = false, .stay_on_line = true }); }), 0);
    EXPECT_EQ(row_at_end, "hi");
}

TEST(LineEditorTest, WrapOnTheLastRowScrollsAndTheMarkFollows)
{
    GraphicsFixture f;
    std::vector<TextCursor> cursors;
    f.machine.on_next_key = [&](const Screen& s) { cursors.push_back(s.text_cursor()); };
    f.machine.queue("ab\b\b\r");
    f.screen.set_text_cursor(TextCursor { 24, 40 });
    input_line(f.screen, "", { .question_mark = false, .stay_on_line = true });
    // "a" fills the last column of row 24 and the grid scrolls: "a" is now on
    // row 23; Backspace at row 24, column 2 and then column 1 walks back to it.
    EXPECT_EQ(cursors, (std::vector<TextCursor> { { 24, 40 }, { 24, 1 }, { 24, 2 }, { 24, 1 }, { 23, 40 } }));
    // "a" was typed on row 24 but must be erased from row 23, where the scroll took it. An editor
    // that remembered the old row would leave it standing there.
    EXPECT_EQ(screen_row(f.screen, 23), "");
    EXPECT_EQ(screen_row(f.screen, 24), "");
    EXPECT_EQ(f.screen.line_buffer().bytes, "");
}

TEST(LineEditorTest, AnyKeysLeaveALineOfPrintableBytesWithinTheLimit)
{
    // The fixed seed gives the same keys on each run with the same standard library, so a failing
    // round can be repeated.
    std::mt19937 random(20240521);
    for (int round = 0; round < 40; ++round) {
        FakeMachine machine;
        Screen screen(machine);
        if (round % 2 == 1)
            screen.set_screen_mode(1, 0);
        // The starts cover rows 1 to 25 and columns 1 to 30, so lines also wrap and scroll at the
        // bottom. Odd rounds run on the graphics screen, even ones in text mode.
        screen.set_text_cursor(TextCursor { 1 + round % 25, 1 + round % 30 });
        std::uniform_int_distribution<int> byte(0, 255);
        std::uniform_int_distribution<int> code(0, static_cast<int>(KeyCode::Other));
        for (int i = 0; i < 2000; ++i) {
            const int c = byte(random);
            // Byte 13 is Return and would end the line early; the only one is queued after the
            // loop.
            if (c == 13)
                continue;
            // Values 0 to 3 become a random key without a character, and 4 to 7 the letters "e" to
            // "h". The rest are sent as they are, among them Backspace (8), Esc (27) and bytes
            // above 126.
            if (c < 4)
                machine.queue(code_key(static_cast<KeyCode>(code(random))));
            else if (c < 8)
                machine.queue(char_key(static_cast<std::uint8_t>('a' + c)));
            else
                machine.queue(char_key(static_cast<std::uint8_t>(c)));
        }
        machine.queue("\r");
        input_line(screen, "", { .question_mark = false, .stay_on_line = true });
        const std::string& line = screen.line_buffer().bytes;
        ASSERT_LE(line.size(), max_line_length);
        // The test holds whether char is signed or not: a byte above 127 is either negative and
        // fails the lower bound, or fails the upper one.
        for (const char c : line)
            ASSERT_TRUE(c >= 32 && c <= 126) << static_cast<int>(c);
        const TextCursor cursor = screen.text_cursor();
        ASSERT_TRUE(
            cursor.row >= 1 && cursor.row <= 25 && cursor.column >= 1 && cursor.column <= screen.text_columns());
    }
}

TEST(NextTextItemTest, BlanksCommasAndQuotes)
{
    struct Case {
        const char* line;
        std::vector<std::string> items; // read one after the other
        std::size_t read_position; // after the first item
    };
    // Leading blanks are skipped, but blanks after unquoted text belong to the item: "  abc  ,x"
    // gives "abc  ", and the position after the comma at index 7 is 8. Quotes protect commas only
    // when they open the item, so x"y" keeps its quotes. After a closing quote, blanks and the
    // comma are passed over: in "a,b" , c the comma is at index 6 and reading goes on at 7. An
    // unclosed quote runs to the end of the line, and reading past the end gives an empty item.
    const Case cases[] = {
        { "", { "" }, 0 },
        { "    ", { "" }, 4 },
        { "Hello", { "Hello" }, 5 },
        { "Hello, world", { "Hello", "world" }, 6 },
        { "  abc  ,x", { "abc  ", "x" }, 8 },
        { ",abc", { "", "abc" }, 1 },
        { "  ,", { "", "" }, 3 },
        { "a,,b", { "a", "", "b" }, 2 },
        { "\"a,b\" , c", { "a,b", "c" }, 7 },
        { "  \"x y\",z", { "x y", "z" }, 8 },
        { "\"open, to the end", { "open, to the end", "" }, 17 },
        { "\"\"", { "" }, 2 },
        { "x\"y\",z", { "x\"y\"", "z" }, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        GraphicsFixture f;
        // The line is put straight into the buffer, so the splitting is tested apart from the
        // editor.
        f.screen.line_buffer() = LineBuffer { c.line, 0 };
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(next_text_item(f.screen), c.items[i]) << "item " << i;
            if (i == 0) {
                EXPECT_EQ(f.screen.line_buffer().read_position, c.read_position);
            }
        }
    }
}

TEST(NextTextItemTest, ReadsTheLineJustTyped)
{
    TextFixture f;
    f.machine.queue("  abc  ,x\r");
    input_line(f.screen, "", { .question_mark = false, .stay_on_line = true });
    EXPECT_EQ(next_text_item(f.screen), "abc  ");
    EXPECT_EQ(next_text_item(f.screen), "x");
    // A new line replaces the old one and its read position.
    f.machine.queue("y\r");
    input_line(f.screen, "", { .question_mark = false, .stay_on_line = true });
    // The first line was read to its end, far beyond the length of "y". Without a reset of the
    // position this item would come back empty.
    EXPECT_EQ(next_text_item(f.screen), "y");
}

} // namespace
} // namespace ormit
