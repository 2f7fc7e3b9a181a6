#pragma once
// The number conversions the screen and the drawing primitives share.

#include "screen/error.hpp"

#include <cmath>
#include <cstdint>

namespace ormit {

// The nearest whole number, a value exactly halfway going to the even one.
inline double round_half_even(double value)
{
    const double below = std::floor(value);
    const double rest = value - below; // exact for every double
    if (rest > 0.5 || (rest == 0.5 && std::fmod(below, 2.0) != 0.0))
        return below + 1.0;
    return below;
}

// The integer conversion of the coordinate rule: error 6 outside -32768..32767
// (NaN included).
inline std::int16_t integer_of(double value)
{
    const double rounded = round_half_even(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        raise(ErrorNumber::Overflow);
    return static_cast<std::int16_t>(rounded);
}

} // namespace ormit
