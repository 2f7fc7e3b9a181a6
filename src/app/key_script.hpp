#pragma once
// The keys of --keys. Printable characters stand for themselves, those
// beyond ASCII (UTF-8) for their codes in code page 866; \r Return,
// \b Backspace, \e Esc, \t Tab, \n line feed, \\ a backslash, \xHH the
// character with that code, and \{NAME} a key without a character code:
// left, right, up, down, home, end, insert, delete, pageup, pagedown, f1..f12.

#include "screen/machine.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ormit::app {

// In bytes: far more keys than anyone types in a run, half of what Linux
// takes in one argument (128 KiB), and small enough that the web page's
// fixed heap of 16 MiB holds the script and its keys many times over.
constexpr std::size_t max_key_script_length = 65536;

// The keys, or a message that says what is wrong with the script; a script
// longer than max_key_script_length is refused before it is read.
std::variant<std::vector<Key>, std::string> parse_key_script(std::string_view script);

// The script that parses to these keys.
std::string key_script_of(const std::vector<Key>& keys);

} // namespace ormit::app
