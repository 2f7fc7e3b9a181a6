/*
 * Turns an SDL key press into either a hot key of the window or an entry for the machine's
 * keyboard queue, and typed text into such entries. The three functions share no state. Ctrl+P and
 * Ctrl+N are matched by both hot_key_of and key_of, so a caller that wants the hot key to win has
 * to ask hot_key_of first.
 */
#include "platform/window/keys.hpp"

#include "platform/utf8.hpp"

#include <algorithm>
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

} // namespace

HotKey hot_key_of(const SDL_Keysym& key)
{
    // Enter counts only with Alt held; alone it falls through to None and is left for key_of.
    if (key.sym == SDLK_F11 || (is_enter(key.sym) && (key.mod & KMOD_ALT) != 0))
        return HotKey::FullScreen;
    if (key.sym == SDLK_F1)
        return HotKey::Help;
    if (key.sym == SDLK_F12)
        return (key.mod & KMOD_SHIFT) != 0 ? HotKey::Record : HotKey::Screenshot;
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    const bool alt = (key.mod & KMOD_ALT) != 0;
    // Ctrl must be up: Ctrl+Alt+M is no hot key, and key_of turns it into character 13.
    if (alt && !ctrl && key.sym == SDLK_m)
        return HotKey::MonitorLook;
    if (alt && !ctrl && key.sym == SDLK_c)
        return HotKey::CrtLook;
    if (key.sym == SDLK_PAUSE || (ctrl && key.sym == SDLK_p))
        return HotKey::Pause;
    if (ctrl && key.sym == SDLK_n)
        return HotKey::StepFrame;
    // The = key counts without Shift, since on many layouts + is its shifted character.
    if (ctrl && (key.sym == SDLK_EQUALS || key.sym == SDLK_PLUS || key.sym == SDLK_KP_PLUS))
        return HotKey::Faster;
    if (ctrl && (key.sym == SDLK_MINUS || key.sym == SDLK_KP_MINUS))
        return HotKey::Slower;
    return HotKey::None;
}

// The Ctrl rule comes before the table; for example Ctrl+C gives 'c' - 'a' + 1 = 3.
std::optional<Key> key_of(const SDL_Keysym& key)
{
    // Ctrl with a letter gives its control character (Ctrl+H is Backspace,
    // Ctrl+M Return); text input gives nothing for these.
    if ((key.mod & KMOD_CTRL) != 0 && key.sym >= SDLK_a && key.sym <= SDLK_z)
        return char_key(static_cast<std::uint8_t>(key.sym - SDLK_a + 1));
    // Modifiers are not compared here, so Shift+Left gives the same entry as Left.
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
        const Utf8Char next = next_utf8(utf8);
        // Text input hands in whole characters; anything broken is skipped.
        if (next.status == Utf8Status::Complete) {
            if (const std::optional<std::uint8_t> code = cp866_of(next.code))
                keys.push_back(char_key(*code));
        }
        // Broken bytes are stepped over too, or the loop would stay on them. The length is capped
        // because remove_prefix must not go past the end of the text.
        utf8.remove_prefix(std::min(next.length, utf8.size()));
    }
    return keys;
}

} // namespace ormit::platform
