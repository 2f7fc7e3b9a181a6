#include "platform/headless/headless.hpp"

#include "platform/shots.hpp"
#include "screen/console.hpp"
#include "screen/error_report.hpp"
#include "support/fake_platform.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ormit::platform {
namespace {

using ormit::testing::end_status_of;

TEST(KeyScriptTest, CharactersEscapesAndNamedKeys)
{
    struct Case {
        const char* script;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        { "", {} }, { "Hi N", { char_key('H'), char_key('i'), char_key(' '), char_key('N') } },
        { R"(\r\b\e\t\n\\)", { char_key(13), char_key(8), char_key(27), char_key(9), char_key(10), char_key('\\') } },
        { R"(\x41\xff\x0D\x00)", { char_key('A'), char_key(0xFF), char_key(13), char_key(0) } },
        { R"(a\{left}\{f1}\{f12}\{pagedown})",
            { char_key('a'), code_key(KeyCode::Left), code_key(KeyCode::F1), code_key(KeyCode::F12),
                code_key(KeyCode::PageDown) } },
        { "\xD0\x9A", { char_key(0xD0), char_key(0x9A) } }, // bytes as they come
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_keys(c.script), c.keys) << c.script;
}

TEST(KeyScriptTest, MalformedScriptsAreRefused)
{
    for (const char* script :
        { R"(\)", R"(ab\)", R"(\x4)", R"(\xg1)", R"(\x)", R"(\{left)", R"(\{nope})", R"(\{})", R"(\q)", R"(\R)" }) {
        EXPECT_THROW(parse_keys(script), std::invalid_argument) << script;
    }
}

TEST(HeadlessTest, StartsOnACleared80ColumnScreenAndClosesTheKeyboardWhenTheKeysRunOut)
{
    HeadlessFrontend frontend(parse_keys("ab"));
    Host host(frontend, PaceSettings { 0.0, {} });
    Screen screen(host);
    EXPECT_EQ(screen.adapter_mode(), AdapterMode::Text80);
    EXPECT_EQ(screen.text_cursor(), (TextCursor { 1, 1 }));
    EXPECT_EQ(host.next_key(screen), char_key('a'));
    EXPECT_EQ(host.next_key(screen), char_key('b'));
    EXPECT_EQ(host.next_key(screen), std::nullopt);
    EXPECT_EQ(host.next_key(screen), std::nullopt);
}

TEST(HeadlessTest, ALineEditorWaitingOnAClosedKeyboardEndsTheProgram)
{
    HeadlessFrontend frontend(parse_keys(R"(abc\b)"));
    Host host(frontend, PaceSettings { 0.0, {} });
    Screen screen(host);
    EXPECT_EQ(end_status_of([&] { input_line(screen, "Q", true, true); }), 0);
    EXPECT_EQ(ormit::testing::screen_row(screen, 1), "Q? ab");
}

TEST(HeadlessTest, TheReportLineStaysOnStandardErrorOnceTheDisplayIsGivenBack)
{
    HeadlessFrontend frontend({});
    Host host(frontend, PaceSettings { 0.0, {} });
    Screen screen(host);
    screen.set_screen_mode(1, 0);
    ::testing::internal::CaptureStderr();
    const auto status = end_status_of([&] { report_error(screen, ErrorNumber::IllegalFunctionCall, 12); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error 5  at pgm-ctr: 12 \n");
    EXPECT_EQ(status, 1);

    // A normal end writes nothing.
    Screen other(host);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(end_status_of([&] { other.end_program(); }), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace ormit::platform
