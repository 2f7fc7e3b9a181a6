/*
 * Translates between the text of a key script and a list of keys, in both directions.
 * parse_key_script walks the bytes with one index; a branch that succeeds appends one key and
 * leaves the index on the last byte it used, so that the loop's own step reaches the next. The
 * first mistake ends the walk with a message in place of the keys. key_script_of writes keys back
 * as text and shares the table of key names with the parser.
 */
#include "app/key_script.hpp"

#include "platform/utf8.hpp"

#include <array>
#include <string>
#include <utility>

namespace ormit::app {

namespace {

// The size must match the entries: with fewer than 22, the rest would have empty names, and \{}
// would find one of them. Names are compared exactly, so \{Left} is unknown.
constexpr std::array<std::pair<std::string_view, KeyCode>, 22> key_names { {
    // clang-format off
    { "left", KeyCode::Left }, { "right", KeyCode::Right }, { "up", KeyCode::Up }, { "down", KeyCode::Down },
    { "home", KeyCode::Home }, { "end", KeyCode::End }, { "insert", KeyCode::Insert },
    { "delete", KeyCode::Delete }, { "pageup", KeyCode::PageUp }, { "pagedown", KeyCode::PageDown },
    { "f1", KeyCode::F1 }, { "f2", KeyCode::F2 }, { "f3", KeyCode::F3 }, { "f4", KeyCode::F4 },
    { "f5", KeyCode::F5 }, { "f6", KeyCode::F6 }, { "f7", KeyCode::F7 }, { "f8", KeyCode::F8 },
    { "f9", KeyCode::F9 }, { "f10", KeyCode::F10 }, { "f11", KeyCode::F11 }, { "f12", KeyCode::F12 },
    // clang-format on
} };

// This table is searched before \x and \{ are tried, so neither x nor { may become a letter here.
constexpr std::array<std::pair<char, std::uint8_t>, 6> escaped_characters { {
    { 'r', 13 },
    { 'b', 8 },
    { 'e', 27 },
    { 't', 9 },
    { 'n', 10 },
    { '\\', '\\' },
} };

// An int, so that -1 can stand for a character that is no digit.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::variant<std::vector<Key>, std::string> parse_key_script(std::string_view script)
{
    if (script.size() > max_key_script_length)
        return "the keys are longer than " + std::to_string(max_key_script_length) + " bytes";
    std::vector<Key> keys;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        // Where char is signed, the byte 0xD0 is -48 and would pass for ASCII without the cast.
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Text beyond ASCII is UTF-8, taken as the machine's own characters.
            const platform::Utf8Char character = platform::next_utf8(script.substr(i));
            if (character.status != platform::Utf8Status::Complete)
                return std::string("the keys are not UTF-8 here; write a byte of the machine's own as \\xHH");
            const auto code = platform::cp866_of(character.code);
            if (!code)
                return "the machine has no '" + std::string(script.substr(i, character.length))
                    + "'; write a code of its own as \\xHH";
            keys.push_back(char_key(*code));
            // One less than the length, as the loop adds one: a character of two bytes moves i by
            // 1 here.
            i += character.length - 1;
            continue;
        }
        if (c != '\\') {
            keys.push_back(char_key(static_cast<std::uint8_t>(c)));
            continue;
        }
        if (++i >= script.size())
            return std::string("a lone backslash at the end of the keys");
        const char escape = script[i];
        bool found = false;
        for (const auto& [letter, code] : escaped_characters) {
            if (letter == escape) {
                keys.push_back(char_key(code));
                found = true;
            }
        }
        if (found)
            continue;
        if (escape == 'x') {
            // A digit past the end counts as -1, so \x4 at the end of the script gets the message
            // below.
            const int high = i + 1 < script.size() ? hex_digit(script[i + 1]) : -1;
            const int low = i + 2 < script.size() ? hex_digit(script[i + 2]) : -1;
            if (high < 0 || low < 0)
                return std::string("\\x needs two hexadecimal digits");
            // Two digits reach at most 15 * 16 + 15 = 255, so the cast loses nothing; \x1B gives 1
            // * 16 + 11 = 27.
            keys.push_back(char_key(static_cast<std::uint8_t>(high * 16 + low)));
            i += 2;
        } else if (escape == '{') {
            const std::size_t close = script.find('}', i);
            if (close == std::string_view::npos)
                return std::string("\\{ without a closing }");
            // i is on the opening brace: for \{f1} close is i + 3, which leaves the two characters
            // of f1.
            const std::string_view name = script.substr(i + 1, close - i - 1);
            for (const auto& [key_name, code] : key_names) {
                if (key_name == name) {
                    keys.push_back(code_key(code));
                    found = true;
                }
            }
            if (!found)
                return "unknown key name \\{" + std::string(name) + "}";
            i = close;
        } else {
            return std::string("unknown escape \\") + escape;
        }
    }
    return keys;
}

std::string key_script_of(const std::vector<Key>& keys)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string script;
    for (const Key key : keys) {
        if (key.code != KeyCode::None) {
            for (const auto& [name, code] : key_names) {
                if (code == key.code) {
                    script += "\\{";
                    script += name;
                    script += '}';
                    break;
                }
            }
        } else if (key.character == '\\') {
            script += "\\\\";
        } else if (key.character >= 32 && key.character <= 126) {
            script += static_cast<char>(key.character);
        } else {
            // Return comes out as \x0D, not \r; both parse to the same key. Two digits are written
            // even for small codes, since the parser needs both.
            script += "\\x";
            script += hex[key.character >> 4];
            script += hex[key.character & 15];
        }
    }
    return script;
}

} // namespace ormit::app
