#pragma once
// The values that options take, read one way for the command line and the
// web page's parameters alike.

#include "platform/host.hpp"
#include "platform/palette.hpp"

#include <optional>
#include <string_view>

namespace ormit::app {

// Factors beyond these would make the emulated clock and the pause lengths
// overflow or the waits last for years.
constexpr double min_speed = 0.01;
constexpr double max_speed = 1000.0;

struct Speed {
    platform::Pacing pacing = platform::Pacing::Timed;
    double factor = 1.0;
};

// "original", "max" or a factor from min_speed to max_speed in decimal.
std::optional<Speed> speed_of(std::string_view text);
// A whole number from 1 to highest, digits only.
std::optional<int> whole_number(std::string_view text, int highest);
// colour (or color), green, amber, white.
std::optional<platform::Monitor> monitor_of(std::string_view text);
// brown, dark-yellow.
std::optional<platform::Colour6> colour6_of(std::string_view text);

} // namespace ormit::app
