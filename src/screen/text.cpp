/*
 * Joins, cuts, measures and compares byte strings, with positions counted from 1, and rounds
 * numbers down. Bad arguments and results that do not fit are reported through raise.
 */
#include "screen/text.hpp"

#include "screen/error.hpp"

#include <algorithm>
#include <cmath>
#include <new>

namespace ormit {

TextString concat(const TextString& left, const TextString& right)
{
    if (left.size() + right.size() > max_text_length)
        raise(ErrorNumber::StringTooLong);
    // Translates the library's allocation failure into a numbered one.
    try {
        TextString result;
        result.reserve(left.size() + right.size());
        result += left;
        result += right;
        return result;
    } catch (const std::bad_alloc&) {
        raise(ErrorNumber::OutOfStringSpace);
    }
}

TextString substring(const TextString& text, std::int16_t start, std::int16_t count)
{
    if (count < 0 || start < 1)
        raise(ErrorNumber::IllegalFunctionCall);
    const auto first = static_cast<std::size_t>(start);
    // A start past the end is not an error but gives an empty string; it also keeps the
    // subtraction below from wrapping.
    if (first > text.size())
        return {};
    // For "HELLO" with start 4 and count 10, min(10, 5 - 4 + 1) is 2, giving "LO".
    const std::size_t taken = std::min(static_cast<std::size_t>(count), text.size() - first + 1);
    return text.substr(first - 1, taken);
}

std::int16_t text_length(const TextString& text)
{
    // Capped so that the size fits the 16-bit result.
    return static_cast<std::int16_t>(std::min(text.size(), max_text_length));
}

std::strong_ordering text_compare(const TextString& a, const TextString& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Plain char may be signed, which would sort bytes from 0x80 up before the letters.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x <=> y;
    }
    return a.size() <=> b.size();
}

// Rounds towards minus infinity: -1.5 gives -2.
double integer_part(double x) { return std::floor(x); }

} // namespace ormit
