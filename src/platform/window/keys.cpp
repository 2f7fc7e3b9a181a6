#include "platform/window/keys.hpp"

#include "platform/cp866.hpp"

#include <array>
#include <utility>

namespace ormit::platform {

namespace {

constexpr std::array<std::pair<SDL_Keycode, Key>, 25> plain_keys { {
    // clang-format off
    { SDLK_RETURN, char_key(13) }, { SDLK_KP_ENTER, char_key(13) }, { SDLK_BACKSPACE, char_key(8) },
    { SDLK_TAB, char_key(9) }, { SDLK_ESCAPE, char_key(27) },
    { SDLK_LEFT, code_key(KeyCode::Left) }, { SDLK_RIGHT, code_key(KeyCode::Right) },
    { SDLK_UP, code_key(KeyCode::Up) }, { SDLK_DOWN, code_key(KeyCode::Down) },
    { SDLK_HOME, code_key(KeyCode::Home) }, { SDLK_END, code_key(KeyCode::End) },
    { SDLK_INSERT, code_key(KeyCode::Insert) }, { SDLK_DELETE, code_key(KeyCode::Delete) },
    { SDLK_PAGEUP, code_key(KeyCode::PageUp) }, { SDLK_PAGEDOWN, code_key(KeyCode::PageDown) },
    { SDLK_F1, code_key(KeyCode::F1) }, { SDLK_F2, code_key(KeyCode::F2) }, { SDLK_F3, code_key(KeyCode::F3) },
    { SDLK_F4, code_key(KeyCode::F4) }, { SDLK_F5, code_key(KeyCode::F5) }, { SDLK_F6, code_key(KeyCode::F6) },
    { SDLK_F7, code_key(KeyCode::F7) }, { SDLK_F8, code_key(KeyCode::F8) }, { SDLK_F9, code_key(KeyCode::F9) },
    { SDLK_F10, code_key(KeyCode::F10) },
    // clang-format on
} };

bool is_enter(SDL_Keycode code) { return code == SDLK_RETURN || code == SDLK_KP_ENTER; }

// One code point from the front of a UTF-8 text; 0xFFFD for a broken sequence.
char32_t take_code_point(std::string_view& text)
{
    const auto lead = static_cast<unsigned char>(text.front());
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || static_cast<int>(text.size()) < length) {
        text.remove_prefix(1);
        return 0xFFFD;
    }
    auto code = static_cast<char32_t>(length == 1 ? lead : lead & (0x7F >> length));
    for (int i = 1; i < length; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[static_cast<std::size_t>(i)]) & 0x3F);
    text.remove_prefix(static_cast<std::size_t>(length));
    return code;
}

} // namespace

HotKey hot_key_of(const SDL_Keysym& key)
{
    if (key.sym == SDLK_F11 || (is_enter(key.sym) && (key.mod & KMOD_ALT) != 0))
        return HotKey::FullScreen;
    if (key.sym == SDLK_F12)
        return HotKey::Screenshot;
    return HotKey::None;
}

std::optional<Key> key_of(const SDL_Keysym& key)
{
    // Ctrl with a letter gives its control character (Ctrl+H is Backspace,
    // Ctrl+M Return); text input gives nothing for these.
    if ((key.mod & KMOD_CTRL) != 0 && key.sym >= SDLK_a && key.sym <= SDLK_z)
        return char_key(static_cast<std::uint8_t>(key.sym - SDLK_a + 1));
    for (const auto& [code, entry] : plain_keys) {
        if (code == key.sym)
            return entry;
    }
    return std::nullopt;
}

std::vector<Key> keys_of_text(std::string_view utf8)
{
    std::vector<Key> keys;
    while (!utf8.empty()) {
        const char32_t code = take_code_point(utf8);
        if (code >= 0x20 && code < 0x7F) {
            keys.push_back(char_key(static_cast<std::uint8_t>(code)));
            continue;
        }
        for (std::size_t byte = 0x80; byte < cp866_unicode.size(); ++byte) {
            if (cp866_unicode[byte] == code) {
                keys.push_back(char_key(static_cast<std::uint8_t>(byte)));
                break;
            }
        }
    }
    return keys;
}

} // namespace ormit::platform
