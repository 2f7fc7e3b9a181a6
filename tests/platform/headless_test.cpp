/*
 * Runs a real Host on the headless front end with a fixed list of keys, and checks what a program
 * sees at its start, when the keys run out and when it ends. The Screen is built on the Host,
 * which is built on the front end, so they are declared in that order. The last test checks the
 * list of back ends.
 */
#include "platform/headless/headless.hpp"

#include "platform/backend.hpp"
#include "platform/host.hpp"
#include "screen/console.hpp"
#include "screen/error_report.hpp"
#include "support/fake_machine.hpp"

#include <gtest/gtest.h>

namespace ormit::platform {
namespace {

using ormit::testing::end_status_of;

// Without timed pacing the host does not sleep, so the tests take no real time.
constexpr PaceSettings unlimited { Pacing::Unlimited, 1.0, {} };

TEST(HeadlessTest, StartsOnACleared80ColumnScreenAndClosesTheKeyboardWhenTheKeysRunOut)
{
    HeadlessFrontend frontend;
    Host host(frontend, unlimited, { char_key('a'), char_key('b') });
    Screen screen(host);
    EXPECT_EQ(screen.adapter_mode(), AdapterMode::Text80);
    EXPECT_EQ(screen.text_cursor(), (TextCursor { 1, 1 }));
    EXPECT_EQ(host.next_key(screen, {}, {}), char_key('a'));
    EXPECT_EQ(host.next_key(screen, {}, {}), char_key('b'));
    // Asked twice, because a closed keyboard has to stay closed.
    EXPECT_EQ(host.next_key(screen, {}, {}), std::nullopt);
    EXPECT_EQ(host.next_key(screen, {}, {}), std::nullopt);
}

TEST(HeadlessTest, ALineEditorWaitingOnAClosedKeyboardEndsTheProgram)
{
    HeadlessFrontend frontend;
    Host host(frontend, unlimited, { char_key('a'), char_key('b'), char_key('c'), char_key(8) });
    Screen screen(host);
    // Key 8 rubs out the c, leaving "ab". No Return follows, so the editor is still waiting when
    // the keys run out, and the program ends with status 0.
    EXPECT_EQ(end_status_of([&] { input_line(screen, "Q", { .question_mark = true, .stay_on_line = true }); }), 0);
    EXPECT_EQ(text_of(frame_of(screen, host.font()), host.font()).substr(0, 6), "Q? ab\n");
}

TEST(HeadlessTest, TheReportLineStaysOnStandardErrorOnceTheDisplayIsGivenBack)
{
    HeadlessFrontend frontend;
    Host host(frontend, unlimited);
    Screen screen(host);
    screen.set_screen_mode(1, 0);
    ::testing::internal::CaptureStderr();
    // The error's number 5 and the 12 passed here both appear in the line, and the status is 1,
    // not the 0 of a normal end.
    const auto status = end_status_of([&] { report_error(screen, ErrorNumber::IllegalFunctionCall, 12); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error 5  at pgm-ctr: 12 \n");
    EXPECT_EQ(status, 1);

    // A normal end writes nothing.
    Screen other(host);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(end_status_of([&] { other.end_program(); }), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(BackendListTest, HeadlessIsListedLastAndNeverChosenByItself)
{
    const auto all = backends();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back()->name, "headless");
    // Not being available here keeps it from being picked automatically, yet asking for it by name
    // still finds it.
    EXPECT_FALSE(all.back()->available_here());
    EXPECT_EQ(all.back()->default_pacing, Pacing::Unlimited);
    EXPECT_EQ(backend_named("headless"), all.back());
    EXPECT_EQ(backend_named("nothing"), nullptr);
    EXPECT_NE(all.back()->make({}), nullptr);
}

} // namespace
} // namespace ormit::platform
