#pragma once
// Operations on TextString values and the one numeric helper the demo uses.
// Every operation returns a new value and leaves its operands unchanged.

#include "screen/types.hpp"

#include <compare>
#include <cstdint>

namespace ormit {

constexpr std::size_t max_text_length = 32767;

// Error 15 beyond 32767 bytes, error 14 when storage cannot hold the result.
TextString concat(const TextString& left, const TextString& right);
// Error 5 for a start below 1 or a count below 0.
TextString substring(const TextString& text, std::int16_t start, std::int16_t count);
std::int16_t text_length(const TextString& text);
// Bytes compared as unsigned values; a prefix is the smaller.
std::strong_ordering text_compare(const TextString& a, const TextString& b);
// The largest whole number not greater than x.
double integer_part(double x);

} // namespace ormit
