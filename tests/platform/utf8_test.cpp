/*
 * Checks how one character is read from UTF-8, how text is made fit to show, and how characters
 * map to code page 866. The first two tests walk tables, passing each row's bytes to next_utf8 or
 * shown_text and comparing the result with what the row expects; the third asks cp866_of directly.
 * The tests share no state, so they can run in any order.
 */
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ormit::platform {
namespace {

TEST(Utf8Test, WholeBrokenAndUnfinishedCharacters)
{
    struct Case {
        std::string_view bytes;
        Utf8Status status;
        char32_t code;
        // How many bytes the result covers. For \xD0\x9A! it is 2, since the sign after the
        // character is not counted; an unfinished character counts the bytes there are, and a
        // broken one counts 1, even when \xE2\x96 comes before an A.
        std::size_t length;
    };
    const Case cases[] = {
        { "A", Utf8Status::Complete, U'A', 1 },
        { "\xD0\x9A!", Utf8Status::Complete, U'\u041A', 2 },
        { "\xE2\x96\x92", Utf8Status::Complete, U'\u2592', 3 },
        { "\xF0\x9F\x98\x80", Utf8Status::Complete, U'\U0001F600', 4 },
        { "\xF4\x8F\xBF\xBF", Utf8Status::Complete, U'\U0010FFFF', 4 },
        { "\xD0", Utf8Status::Incomplete, 0, 1 },
        { "\xE2\x96", Utf8Status::Incomplete, 0, 2 },
        { "\x80", Utf8Status::Broken, 0, 1 }, // a continuation byte alone
        { "\xC0\x80", Utf8Status::Broken, 0, 1 }, // overlong forms
        { "\xC1\xBF", Utf8Status::Broken, 0, 1 },
        { "\xE0\x80\x80", Utf8Status::Broken, 0, 1 },
        { "\xF0\x80\x80\x80", Utf8Status::Broken, 0, 1 },
        { "\xED\xA0\x80", Utf8Status::Broken, 0, 1 }, // a surrogate
        { "\xF4\x90\x80\x80", Utf8Status::Broken, 0, 1 }, // past U+10FFFF
        { "\xF5\x80\x80\x80", Utf8Status::Broken, 0, 1 },
        { "\xD0"
          "A",
            Utf8Status::Broken, 0, 1 }, // no continuation
        { "\xE2\x96"
          "A",
            Utf8Status::Broken, 0, 1 },
        { "\xFF", Utf8Status::Broken, 0, 1 },
    };
    for (const Case& c : cases) {
        const Utf8Char got = next_utf8(c.bytes);
        EXPECT_EQ(got.status, c.status) << ::testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(got.length, c.length) << ::testing::PrintToString(std::string(c.bytes));
        // For the other statuses the test asks nothing of the code.
        if (c.status == Utf8Status::Complete) {
            EXPECT_EQ(got.code, c.code);
        }
    }
}

TEST(ShownTextTest, ControlsAndBytesThatAreNotUtf8AreEscapedPrintableTextStays)
{
    struct Case {
        std::string_view text;
        std::string_view shown;
        const char* why;
    };
    using namespace std::string_view_literals;
    // The sv suffix on the NUL row keeps the literal's full length; a string_view made from a
    // plain char pointer would end at the zero byte and be empty. The escapes expected are raw
    // strings, so \x1B there is four visible characters.
    const Case cases[] = {
        { "cycle.gif", "cycle.gif", "plain ASCII" },
        { "\u0441\u043D\u0438\u043C\u043E\u043A.png", "\u0441\u043D\u0438\u043C\u043E\u043A.png", "Cyrillic" },
        { "\u00D7 \u2014 \U0001F600", "\u00D7 \u2014 \U0001F600", "printable beyond ASCII, four bytes too" },
        { R"(a\xb)", R"(a\xb)", "a backslash stays" },
        { "\x1b]0;pwned\a/x.gif", R"(\x1B]0;pwned\x07/x.gif)", "an OSC that would set the title" },
        { "a\nb\rc\td", R"(a\x0Ab\x0Dc\x09d)", "line breaks and tabs" },
        { "\0z"sv, R"(\x00z)", "NUL" },
        { "\x7F", R"(\x7F)", "DEL" },
        { "\u0080\u009B\u009F", R"(\xC2\x80\xC2\x9B\xC2\x9F)", "C1 encoded in UTF-8" },
        { "\u00A0", "\u00A0", "the first printable after C1" },
        { "\x9B[31m", R"(\x9B[31m)", "a raw CSI byte" },
        { "\xFF\xFE", R"(\xFF\xFE)", "bytes that begin nothing" },
        { "\xC0\xAF", R"(\xC0\xAF)", "an overlong slash" },
        { "\xED\xA0\x80", R"(\xED\xA0\x80)", "a surrogate" },
        { "x\xD0", R"(x\xD0)", "a character cut off at the end" },
        { "\xD0\x1b[2J", R"(\xD0\x1B[2J)", "a lead byte before an escape" },
    };
    for (const Case& c : cases) {
        const std::string shown = shown_text(c.text);
        EXPECT_EQ(shown, c.shown) << c.why;
        // This can hold because a backslash is left as it is: the first pass gives printable text,
        // in which a second pass finds nothing to escape.
        EXPECT_EQ(shown_text(shown), shown) << c.why << ": escaping twice changes it";
    }
}

TEST(Utf8Test, CodePage866HasTheCyrillicLettersAndPrintableAscii)
{
    EXPECT_EQ(cp866_of(U'A'), 'A');
    EXPECT_EQ(cp866_of(U'\u041A'), 0x8A);
    EXPECT_EQ(cp866_of(U'\u0451'), 0xF1);
    EXPECT_EQ(cp866_of(U'\u2588'), 0xDB);
    // Code page 866 has no é, and a tab is a control character, so both give an empty optional
    // rather than a substitute byte.
    EXPECT_EQ(cp866_of(U'\u00E9'), std::nullopt);
    EXPECT_EQ(cp866_of(U'\t'), std::nullopt);
}

} // namespace
} // namespace ormit::platform
