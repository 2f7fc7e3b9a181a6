#pragma once
// The keys of --keys. Printable characters stand for themselves, those
// beyond ASCII (UTF-8) for their codes in code page 866; \r Return,
// \b Backspace, \e Esc, \t Tab, \n line feed, \\ a backslash, \xHH the
// character with that code, and \{NAME} a key without a character code:
// left, right, up, down, home, end, insert, delete, pageup, pagedown, f1..f12.

#include "screen/machine.hpp"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ormit::app {

// The keys, or a message that says what is wrong with the script.
std::variant<std::vector<Key>, std::string> parse_key_script(std::string_view script);

// The script that parses to these keys.
std::string key_script_of(const std::vector<Key>& keys);

} // namespace ormit::app
