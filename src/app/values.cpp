/*
 * Turns the text of single option values into numbers and enumerators. Each function returns no
 * value for text it does not accept and leaves the wording of the complaint to its caller. Words
 * are matched exactly, in lower case.
 */
#include "app/values.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ormit::app {

std::optional<Speed> speed_of(std::string_view text)
{
    if (text == "original")
        return Speed {};
    if (text == "max")
        return Speed { platform::Pacing::Unlimited, 1.0 };
    // Decimal digits, a point and an exponent only: strtod alone would also
    // take blanks in front, a plus sign and hexadecimal.
    if (text.empty() || text.find_first_not_of("0123456789.eE-") != std::string_view::npos)
        return std::nullopt;
    // strtod reads up to a zero character, which a string_view need not have.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // The end must be reached, which refuses "2x"-like leftovers such as "1.5.2" or "2e". "1e999"
    // overflows to infinity and falls to isfinite.
    if (end != copy.c_str() + copy.size() || !std::isfinite(value) || value < min_speed || value > max_speed)
        return std::nullopt;
    return Speed { platform::Pacing::Timed, value };
}

std::optional<int> whole_number(std::string_view text, int highest)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text and overflow come back as errors, and "12x" stops early. from_chars does accept a
    // minus sign, so the test against 1 refuses "-3" as well as "0".
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > highest)
        return std::nullopt;
    return value;
}

std::optional<platform::Monitor> monitor_of(std::string_view text)
{
    if (text == "colour" || text == "color")
        return platform::Monitor::Colour;
    if (text == "green")
        return platform::Monitor::Green;
    if (text == "amber")
        return platform::Monitor::Amber;
    if (text == "white")
        return platform::Monitor::White;
    return std::nullopt;
}

std::optional<platform::Colour6> colour6_of(std::string_view text)
{
    if (text == "brown")
        return platform::Colour6::Brown;
    if (text == "dark-yellow")
        return platform::Colour6::DarkYellow;
    return std::nullopt;
}

} // namespace ormit::app
