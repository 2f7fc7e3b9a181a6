#pragma once
// Base64 as the kitty graphics protocol carries its pixels: decoded up to
// the first padding character.

#include <cstdint>
#include <string_view>
#include <vector>

namespace ormit::test {

inline std::vector<std::uint8_t> from_base64(std::string_view text)
{
    constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '=')
            break;
        value = (value << 6) | static_cast<unsigned>(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>((value >> bits) & 0xFF));
        }
    }
    return bytes;
}

} // namespace ormit::test
