#include "platform/headless/headless.hpp"

#include <array>
#include <stdexcept>
#include <utility>

namespace ormit::platform {

namespace {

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

std::vector<Key> parse_keys(std::string_view script)
{
    std::vector<Key> keys;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (c != '\\') {
            keys.push_back(char_key(static_cast<std::uint8_t>(c)));
            continue;
        }
        if (++i >= script.size())
            throw std::invalid_argument("a lone backslash at the end of the keys");
        switch (script[i]) {
        case 'r': keys.push_back(char_key(13)); break;
        case 'b': keys.push_back(char_key(8)); break;
        case 'e': keys.push_back(char_key(27)); break;
        case 't': keys.push_back(char_key(9)); break;
        case 'n': keys.push_back(char_key(10)); break;
        case '\\': keys.push_back(char_key('\\')); break;
        case 'x': {
            const int high = i + 1 < script.size() ? hex_digit(script[i + 1]) : -1;
            const int low = i + 2 < script.size() ? hex_digit(script[i + 2]) : -1;
            if (high < 0 || low < 0)
                throw std::invalid_argument("\\x needs two hexadecimal digits");
            keys.push_back(char_key(static_cast<std::uint8_t>(high * 16 + low)));
            i += 2;
            break;
        }
        case '{': {
            const std::size_t close = script.find('}', i);
            if (close == std::string_view::npos)
                throw std::invalid_argument("\\{ without a closing }");
            const std::string_view name = script.substr(i + 1, close - i - 1);
            bool found = false;
            for (const auto& [key_name, code] : key_names) {
                if (key_name == name) {
                    keys.push_back(code_key(code));
                    found = true;
                }
            }
            if (!found)
                throw std::invalid_argument("unknown key name \\{" + std::string(name) + "}");
            i = close;
            break;
        }
        default: throw std::invalid_argument(std::string("unknown escape \\") + script[i]);
        }
    }
    return keys;
}

std::optional<Key> HeadlessFrontend::wait_key(const Screen&)
{
    if (m_keys.empty())
        return std::nullopt;
    const Key key = m_keys.front();
    m_keys.pop_front();
    return key;
}

} // namespace ormit::platform
