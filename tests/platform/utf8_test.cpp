/*
 * Checks the decoding of the UTF-8 character at the front of a byte string and the mapping of code
 * points to code page 866. A table of byte strings goes through next_utf8, and status, length and
 * code point are compared with the row; cp866_of is asked about single code points directly. The
 * tests share no state, so they may run in any order.
 */
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

namespace ormit::platform {
namespace {

TEST(Utf8Test, WholeBrokenAndUnfinishedCharacters)
{
    // The code is compared for Complete rows alone; the 0 elsewhere is a filler. A Broken row has
    // length 1 however many bytes follow, so a caller that steps on by length tries the next byte
    // afresh.
    struct Case {
        std::string_view bytes;
        Utf8Status status;
        char32_t code;
        std::size_t length;
    };
    // D0 9A gives 0x10 << 6 | 0x1A = 0x41A. The literals split before "A" must stay split: a hex
    // escape takes every hex digit after it, so the letter would become part of the number.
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
        if (c.status == Utf8Status::Complete) {
            EXPECT_EQ(got.code, c.code);
        }
    }
}

TEST(Utf8Test, CodePage866HasTheCyrillicLettersAndPrintableAscii)
{
    EXPECT_EQ(cp866_of(U'A'), 'A');
    EXPECT_EQ(cp866_of(U'\u041A'), 0x8A);
    EXPECT_EQ(cp866_of(U'\u0451'), 0xF1);
    EXPECT_EQ(cp866_of(U'\u2588'), 0xDB);
    // No value means that the code page lacks the character; a tab is ASCII but not printable, so
    // it has none either.
    EXPECT_EQ(cp866_of(U'\u00E9'), std::nullopt);
    EXPECT_EQ(cp866_of(U'\t'), std::nullopt);
}

} // namespace
} // namespace ormit::platform
