/*
 * Checks the wording of the error line and what report_error leaves on the screen and with the
 * machine. The first two tests only compare strings. The others place the cursor, run report_error
 * inside end_status_of to get the exit status, and then read rows and cells back. On the graphics
 * screen the ending wipes the line, so it has to be caught earlier, through the machine's
 * on_ending hook.
 */
#include "screen/error_report.hpp"

#include "screen/console.hpp"
#include "support/fake_machine.hpp"
#include "support/screen_text.hpp"

#include <gtest/gtest.h>

namespace ormit {
namespace {

using testing::end_status_of;
using testing::FakeMachine;
using testing::screen_row;

TEST(ErrorReportTest, NumberFormatHasASignPositionAndATrailingBlank)
{
    // The minus sign takes the place of the leading blank, so 5 and -7 both give three characters.
    EXPECT_EQ(number_format(0), " 0 ");
    EXPECT_EQ(number_format(5), " 5 ");
    EXPECT_EQ(number_format(12), " 12 ");
    EXPECT_EQ(number_format(-7), "-7 ");
    EXPECT_EQ(number_format(32767), " 32767 ");
    EXPECT_EQ(number_format(-32768), "-32768 ");
}

TEST(ErrorReportTest, LineReadsCharacterForCharacter)
{
    // The two blanks after the 5 are the trailing blank of " 5 " and the one before "at".
    EXPECT_EQ(error_report_line(ErrorNumber::IllegalFunctionCall, 12), "Error 5  at pgm-ctr: 12 ");
    EXPECT_EQ(error_report_line(ErrorNumber::StringTooLong, 7), "Error 15  at pgm-ctr: 7 ");
    EXPECT_EQ(error_report_line(ErrorNumber::Overflow, 0), "Error 6  at pgm-ctr: 0 ");
}

TEST(ErrorReportTest, InTextModeTheLineStaysBelowTheCursorsRow)
{
    FakeMachine machine;
    Screen screen(machine);
    locate(screen, 10, 4);
    write_text(screen, "Demo program. Return or No? ");
    // An attribute other than 7, so that the check of the report's first cell cannot pass by
    // chance.
    screen.set_text_attribute(0x1E);

    EXPECT_EQ(end_status_of([&] { report_error(screen, ErrorNumber::IllegalFunctionCall, 12); }), 1);
    EXPECT_EQ(screen_row(screen, 10), "   Demo program. Return or No?");
    EXPECT_EQ(screen_row(screen, 11), "Error 5  at pgm-ctr: 12");
    EXPECT_EQ(screen.cell(11, 1).attribute, 7);
    // No new line follows the report.
    EXPECT_EQ(screen.text_cursor(), (TextCursor { 11, 25 }));
    EXPECT_EQ(machine.last_report, "Error 5  at pgm-ctr: 12 ");
}

TEST(ErrorReportTest, NewLineComesFirstAlsoAtColumnOne)
{
    FakeMachine machine;
    Screen screen(machine);
    locate(screen, 3, 1);
    EXPECT_EQ(end_status_of([&] { report_error(screen, ErrorNumber::Overflow, 3); }), 1);
    // The row the cursor stood on stays empty; the report does not reuse it.
    EXPECT_EQ(screen_row(screen, 3), "");
    EXPECT_EQ(screen_row(screen, 4), "Error 6  at pgm-ctr: 3");
}

TEST(ErrorReportTest, OnTheGraphicsScreenTheLineIsDrawnThenClearedByTheEnd)
{
    FakeMachine machine({ AdapterMode::Text80, TextCursor { 1, 1 } });
    Screen screen(machine);
    screen.set_screen_mode(1, 0);
    // Text colour 1 is set so that the 3 seen later must come from the report itself.
    screen.set_colours(0, 0, 1);
    locate(screen, 10, 4);
    std::string drawn;
    int ink = -1;
    // Runs while the picture is still up; after the call the rows are blank.
    machine.on_ending = [&](const Screen& s) {
        drawn = screen_row(s, 11);
        ink = s.text_colour();
    };

    EXPECT_EQ(end_status_of([&] { report_error(screen, ErrorNumber::IllegalFunctionCall, 40); }), 1);
    EXPECT_EQ(drawn, "Error 5  at pgm-ctr: 40");
    EXPECT_EQ(ink, 3);
    EXPECT_FALSE(screen.is_graphics());
    for (int row = 1; row <= text_rows; ++row)
        EXPECT_EQ(screen_row(screen, row), "") << row;
    EXPECT_EQ(machine.last_report, "Error 5  at pgm-ctr: 40 ");
}

} // namespace
} // namespace ormit
