// The terminal back end's key decoder with any byte stream, fed in pieces of
// any size, with the wait for more bytes running out at any moment.
//
// Input: a byte giving the size of the pieces (1..16), a byte choosing after
// which piece the wait runs out (0: never), then the stream: every byte left.
//
// The keys must not depend on how the stream is cut into pieces; every key
// is a character or a key code, never both; no key comes without a byte
// behind it; after the wait has run out nothing is pending; and whatever came
// before, a string terminator (Esc \) and a run of plain letters end
// anything held (a reply's string included) and the letters come out as
// letters. Two streams made from the input have keys known in advance: plain
// ASCII without Esc, and the characters of code page 866 sent as UTF-8.

#include "harness/fuzz_check.hpp"
#include "platform/cp866.hpp"
#include "platform/terminal/key_decoder.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace ormit::fuzz {

namespace {

using platform::terminal::KeyDecoder;

// Longer than any sequence the decoder holds on to.
constexpr std::size_t letters_that_end_anything = 40;

std::vector<Key> decoded_whole(std::span<const std::uint8_t> stream)
{
    KeyDecoder decoder;
    std::vector<Key> keys;
    decoder.feed(stream, keys);
    decoder.expire(keys);
    return keys;
}

std::vector<Key> decoded_in_pieces(std::span<const std::uint8_t> stream, std::size_t piece)
{
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (std::size_t at = 0; at < stream.size(); at += piece)
        decoder.feed(stream.subspan(at, std::min(piece, stream.size() - at)), keys);
    decoder.expire(keys);
    return keys;
}

void append_utf8(std::vector<std::uint8_t>& bytes, char32_t code)
{
    if (code < 0x80) {
        bytes.push_back(static_cast<std::uint8_t>(code));
    } else if (code < 0x800) {
        bytes.push_back(static_cast<std::uint8_t>(0xC0 | (code >> 6)));
        bytes.push_back(static_cast<std::uint8_t>(0x80 | (code & 0x3F)));
    } else {
        bytes.push_back(static_cast<std::uint8_t>(0xE0 | (code >> 12)));
        bytes.push_back(static_cast<std::uint8_t>(0x80 | ((code >> 6) & 0x3F)));
        bytes.push_back(static_cast<std::uint8_t>(0x80 | (code & 0x3F)));
    }
}

// The code page 866 character of a code point above ASCII (the first, where
// the page has it twice).
std::uint8_t cp866_code_of(char32_t code)
{
    for (std::size_t i = 128; i < platform::cp866_unicode.size(); ++i) {
        if (platform::cp866_unicode[i] == code)
            return static_cast<std::uint8_t>(i);
    }
    return 0;
}

void check_known_streams(std::span<const std::uint8_t> stream, std::size_t piece)
{
    // Plain ASCII without Esc: one key a byte, Delete as Backspace, a line
    // feed as Return unless it follows a carriage return.
    std::vector<std::uint8_t> ascii;
    std::vector<Key> ascii_keys;
    bool after_carriage_return = false;
    for (const std::uint8_t byte : stream) {
        const auto c = static_cast<std::uint8_t>(byte & 0x7F);
        if (c == 0x1B)
            continue;
        ascii.push_back(c);
        if (c == '\n' && after_carriage_return) {
            after_carriage_return = false;
            continue;
        }
        after_carriage_return = c == '\r';
        ascii_keys.push_back(char_key(c == 0x7F ? 8 : c == '\n' ? 13 : c));
    }
    require(decoded_in_pieces(ascii, piece) == ascii_keys, "plain ASCII comes out byte for byte");

    // Characters of code page 866 above ASCII, sent as UTF-8.
    std::vector<std::uint8_t> utf8;
    std::vector<Key> cp866_keys;
    for (const std::uint8_t byte : stream) {
        const auto code = static_cast<std::uint8_t>(byte | 0x80);
        append_utf8(utf8, platform::cp866_unicode[code]);
        cp866_keys.push_back(char_key(cp866_code_of(platform::cp866_unicode[code])));
    }
    require(decoded_in_pieces(utf8, piece) == cp866_keys, "code page 866 characters in UTF-8 come out as their codes");
}

} // namespace

} // namespace ormit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ormit;
    using fuzz::require;
    if (size < 2)
        return 0;
    const std::size_t piece = 1 + data[0] % 16;
    const std::size_t expire_after = data[1];
    const std::span<const std::uint8_t> stream(data + 2, size - 2);

    const std::vector<Key> whole = fuzz::decoded_whole(stream);
    require(fuzz::decoded_in_pieces(stream, piece) == whole, "the keys do not depend on how the bytes arrive");
    require(whole.size() <= stream.size(), "no key comes without a byte behind it");
    for (const Key key : whole) {
        require(key.code == KeyCode::None || key.character == 0, "a key is a character or a key code");
        require(key.code <= KeyCode::Other, "a key code is one the editor knows of");
    }

    // The wait runs out after one of the pieces; then nothing is pending, and
    // letters end anything left over from before.
    platform::terminal::KeyDecoder decoder;
    std::vector<Key> keys;
    std::size_t pieces = 0;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        decoder.feed(stream.subspan(at, std::min(piece, stream.size() - at)), keys);
        if (++pieces == expire_after) {
            const std::size_t before = keys.size();
            decoder.expire(keys);
            require(!decoder.pending(), "nothing is pending once the wait has run out");
            require(keys.size() <= before + 1, "a wait that runs out gives at most one key");
        }
    }
    std::vector<std::uint8_t> letters { 0x1B, '\\' };
    letters.insert(letters.end(), fuzz::letters_that_end_anything, 'a');
    const std::size_t before_letters = keys.size();
    decoder.feed(letters, keys);
    require(!decoder.pending(), "a string terminator and letters end any sequence held");
    require(keys.size() >= before_letters + 1 && keys.back() == char_key('a'), "the letters come out as letters");

    fuzz::check_known_streams(stream, piece);
    return 0;
}
