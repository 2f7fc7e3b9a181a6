/*
 * Checks the string functions and integer_part through direct calls with fixed values, without
 * building a screen or a machine. Most tests walk a table of cases and stream the inputs into the
 * message, so a failure names its case. Error cases go through error_of, which turns a thrown
 * Failure into its number and gives nullopt when nothing is thrown, so a call that wrongly
 * succeeds also fails the test.
 */
#include "screen/text.hpp"

#include "support/fake_machine.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ormit {
namespace {

using testing::error_of;

TEST(ConcatTest, JoinsLeftToRightUpToTheLengthLimit)
{
    const TextString left = "abc";
    const TextString right = "\x8A\x8E";
    EXPECT_EQ(concat(left, right), "abc\x8A\x8E");
    EXPECT_EQ(left, "abc");
    EXPECT_EQ(concat("", ""), "");

    // 16384 + 16383 is 32767, exactly the limit; two halves make 32768, one byte too many.
    const TextString half(16384, 'x');
    EXPECT_EQ(concat(half, TextString(16383, 'y')).size(), max_text_length);
    EXPECT_EQ(error_of([&] { concat(half, half); }), ErrorNumber::StringTooLong);
    EXPECT_EQ(error_of([&] { concat(TextString(max_text_length, 'x'), "y"); }), ErrorNumber::StringTooLong);
}

TEST(SubstringTest, StartAndCount)
{
    struct Case {
        std::int16_t start;
        std::int16_t count;
        const char* result;
    };
    const TextString text = "abc";
    // A start past the end gives empty text, and a count past the end is cut short. The 32767
    // pairs would overflow if start and count were added in 16 bits.
    for (const Case c :
        { Case { 1, 3, "abc" }, Case { 2, 1, "b" }, Case { 3, 14, "c" }, Case { 4, 14, "" }, Case { 9, 14, "" },
            Case { 1, 0, "" }, Case { 3, 0, "" }, Case { 1, 32767, "abc" }, Case { 32767, 32767, "" } }) {
        EXPECT_EQ(substring(text, c.start, c.count), c.result) << c.start << "," << c.count;
    }
    // The pair 9, -1 shows that a bad count is refused even when the start lies past the text.
    for (const auto& bad :
        { std::pair<std::int16_t, std::int16_t> { 0, 1 }, { -1, 1 }, { 1, -1 }, { -32768, 0 }, { 9, -1 } }) {
        EXPECT_EQ(error_of([&] { substring(text, bad.first, bad.second); }), ErrorNumber::IllegalFunctionCall)
            << bad.first << "," << bad.second;
    }
    EXPECT_EQ(text, "abc");
}

TEST(TextLengthTest, CountsBytes)
{
    EXPECT_EQ(text_length(""), 0);
    EXPECT_EQ(text_length("\x8A\x8E\x8C"), 3);
    EXPECT_EQ(text_length(TextString(max_text_length, 'x')), 32767);
}

TEST(TextCompareTest, UnsignedBytesThenLength)
{
    struct Case {
        TextString a;
        TextString b;
        std::strong_ordering order;
    };
    const Case cases[] = {
        { "N", "N", std::strong_ordering::equal },
        { "", "", std::strong_ordering::equal },
        { "N", "n", std::strong_ordering::less },
        { "N", "N ", std::strong_ordering::less },
        { "No", "N", std::strong_ordering::greater },
        { "", "N", std::strong_ordering::less },
        { "\x8A", "z", std::strong_ordering::greater }, // bytes compare unsigned
        { "ab\xFF", "ab\x01", std::strong_ordering::greater },
        { "abd", "abcz", std::strong_ordering::greater },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_compare(c.a, c.b), c.order) << c.a << " / " << c.b;
        // Comparing 0 with the ordering reverses it, so less becomes greater and equal stays
        // equal.
        EXPECT_EQ(text_compare(c.b, c.a), 0 <=> (c.order <=> 0)) << c.b << " / " << c.a;
    }
}

TEST(IntegerPartTest, RoundsTowardMinusInfinity)
{
    struct Case {
        double x;
        double whole;
    };
    // Negative fractions tell floor from truncation: -2.5 must give -3, not -2. The 1.0e10 case
    // lies beyond a 32-bit integer.
    for (const Case c : { Case { 2.5, 2.0 }, Case { -2.5, -3.0 }, Case { 3.0, 3.0 }, Case { -0.5, -1.0 },
             Case { 0.0, 0.0 }, Case { -3.0, -3.0 }, Case { 0.999, 0.0 }, Case { 1.0e10 + 0.5, 1.0e10 } })
        EXPECT_EQ(integer_part(c.x), c.whole) << c.x;
    EXPECT_EQ(integer_part(static_cast<double>(211.0F / 2.0F)), 105.0);
}

} // namespace
} // namespace ormit
