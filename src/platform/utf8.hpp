#pragma once
// UTF-8 as the terminal and the window hand in typed text, and code page 866,
// the machine's own characters, which it is turned into.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ormit::platform {

enum class Utf8Status : std::uint8_t {
    Complete, // code holds the character, length its bytes
    Incomplete, // the bytes end inside a character that may still be whole
    Broken, // the first byte begins no character: skip it (length 1)
};

struct Utf8Char {
    Utf8Status status = Utf8Status::Broken;
    char32_t code = 0;
    std::size_t length = 1;
};

// The character at the front of bytes (which must not be empty). Overlong
// forms, surrogates and values past U+10FFFF are broken, as is a lead byte
// followed by something other than its continuation bytes.
Utf8Char next_utf8(std::span<const std::uint8_t> bytes);
inline Utf8Char next_utf8(std::string_view text)
{
    return next_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Text from outside (a file name, an option's value, an environment
// variable) as a message shows it: every byte of a control character (C0,
// DEL, and C1 whether UTF-8 encoded or a raw byte 0x80..0x9F) and every byte
// that is not part of valid UTF-8 written as \xHH; printable UTF-8 stays as
// it is. What comes out holds nothing a terminal acts on, and escaping it
// again changes nothing.
std::string shown_text(std::string_view text);

// The code of a character in code page 866; no value where it has none.
std::optional<std::uint8_t> cp866_of(char32_t code);

} // namespace ormit::platform
