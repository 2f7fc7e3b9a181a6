/*
 * Decodes UTF-8 one character at a time, looks up code page 866 bytes, and escapes outside text
 * for messages. The decoder keeps no state: it judges the front of its input, and the caller moves
 * on by the length returned. The escaping loop walks a whole text that way.
 */
#include "platform/utf8.hpp"

#include "platform/cp866.hpp"

namespace ormit::platform {

namespace {

bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

} // namespace

Utf8Char next_utf8(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t lead = bytes[0];
    if (lead < 0x80)
        return Utf8Char { Utf8Status::Complete, lead, 1 };
    std::size_t length = 0;
    // The range of the second byte, narrower after some leads so that no
    // overlong form, surrogate or value past U+10FFFF gets through.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // C0 and C1 could begin only overlong forms, and F5 upwards only values past U+10FFFF, so they
    // end in the last branch with the stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return Utf8Char {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // Checked byte by byte, so a wrong byte before the end gives Broken; Incomplete means that
        // all bytes so far fit.
        if (i >= bytes.size())
            return Utf8Char { Utf8Status::Incomplete, 0, bytes.size() };
        const std::uint8_t byte = bytes[i];
        if (i == 1 ? (byte < low || byte > high) : !is_continuation(byte))
            return Utf8Char {};
    }
    // The shift leaves the lead's payload bits: for D0 9F, 0xD0 & 0x1F is 0x10, and with 0x1F from
    // the second byte the code is 0x41F.
    auto code = static_cast<char32_t>(lead & (0x7F >> length));
    for (std::size_t i = 1; i < length; ++i)
        code = (code << 6) | static_cast<char32_t>(bytes[i] & 0x3F);
    return Utf8Char { Utf8Status::Complete, code, length };
}

std::optional<std::uint8_t> cp866_of(char32_t code)
{
    if (code >= 0x20 && code < 0x7F)
        return static_cast<std::uint8_t>(code);
    // Control codes and 0x7F get here too, and have a value only if the table's upper half holds
    // them.
    for (std::size_t byte = 0x80; byte < cp866_unicode.size(); ++byte) {
        if (cp866_unicode[byte] == code)
            return static_cast<std::uint8_t>(byte);
    }
    return std::nullopt;
}

} // namespace ormit::platform

namespace ormit::platform {

std::string shown_text(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](std::string_view bytes) {
        for (const char c : bytes) {
            // Unsigned first: a negative char would index outside hex.
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const Utf8Char c = next_utf8(text.substr(i));
        // A character cut off at the end is as broken as a stray byte.
        const std::size_t length = c.status == Utf8Status::Complete ? c.length : 1;
        const std::string_view bytes = text.substr(i, length);
        // U+009B, sent as C2 9B, comes out as \xC2\x9B, the raw byte 9B as \x9B. A backslash
        // passes unchanged.
        const bool control = c.status != Utf8Status::Complete || c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0);
        if (control)
            escape(bytes);
        else
            out += bytes;
        i += length;
    }
    return out;
}

} // namespace ormit::platform
