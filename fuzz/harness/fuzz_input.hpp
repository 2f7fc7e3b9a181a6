#pragma once
// Reads a fuzz input as the arguments of the calls it drives. Every read
// succeeds: past the end of the input it gives zeros, so that any input is
// a complete run. Real numbers come in forms that reach the interesting
// values often: whole numbers and halves over the 16-bit range, the edges of
// that range, NaN and the infinities, and any bit pattern at all.

#include "screen/types.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

namespace ormit::fuzz {

class FuzzInput {
public:
    explicit FuzzInput(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    bool empty() const { return m_at >= m_bytes.size(); }

    std::uint8_t byte() { return empty() ? 0 : m_bytes[m_at++]; }
    bool flag() { return (byte() & 1) != 0; }
    // Little-endian.
    std::uint16_t u16()
    {
        const std::uint8_t low = byte();
        const std::uint8_t high = byte();
        return static_cast<std::uint16_t>(low | (high << 8));
    }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32()
    {
        const std::uint32_t low = u16();
        const std::uint32_t high = u16();
        return low | (high << 16);
    }
    // Any int: colours and other integer arguments take every value.
    int integer() { return static_cast<int>(u32()); }

    SingleReal real()
    {
        switch (byte() % 4) {
        case 0: return static_cast<SingleReal>(i16());
        case 1: return static_cast<SingleReal>(i16()) + 0.5F;
        case 2: return special_reals[byte() % special_reals.size()];
        default: return std::bit_cast<SingleReal>(u32());
        }
    }

    std::optional<SingleReal> optional_real()
    {
        if (!flag())
            return std::nullopt;
        return real();
    }
    std::optional<int> optional_integer()
    {
        if (!flag())
            return std::nullopt;
        return integer();
    }

    // What is left of the input, as bytes of a string.
    std::string rest()
    {
        std::string text(reinterpret_cast<const char*>(m_bytes.data()) + std::min(m_at, m_bytes.size()),
            m_bytes.size() - std::min(m_at, m_bytes.size()));
        m_at = m_bytes.size();
        return text;
    }

private:
    // clang-format off
    static constexpr std::array<SingleReal, 32> special_reals {
        std::numeric_limits<SingleReal>::quiet_NaN(),
        std::numeric_limits<SingleReal>::infinity(),
        -std::numeric_limits<SingleReal>::infinity(),
        0.0F, -0.0F, 0.5F, -0.5F, 1.5F, 2.5F, -1.5F,
        32767.0F, 32767.4F, 32767.5F, 32768.0F, -32768.0F, -32768.49F, -32768.5F, -32769.0F, 65535.0F,
        1.0e30F, -1.0e30F, std::numeric_limits<SingleReal>::denorm_min(),
        319.0F, 320.0F, 199.0F, 200.0F, -1.0F,
        0.8333333F, 1.2F, 6553.0F, 6554.0F, 3.14159265F,
    };
    // clang-format on

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

} // namespace ormit::fuzz
