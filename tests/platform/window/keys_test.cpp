// From SDL's keyboard events and text input to entries of the keyboard queue.

#include "platform/window/keys.hpp"

#include <gtest/gtest.h>

namespace ormit::platform {
namespace {

// Fields not set here, such as the scancode, are zero, so the tests below depend on the key code
// and the modifiers alone.
SDL_Keysym keysym(SDL_Keycode code, Uint16 mod = KMOD_NONE)
{
    SDL_Keysym key {};
    key.sym = code;
    key.mod = mod;
    return key;
}

TEST(WindowKeysTest, TextInputGivesItsCharactersInCodePage866)
{
    struct Case {
        const char* what;
        const char* utf8;
        std::vector<Key> keys;
    };
    // The keys hold code page 866 bytes, not Unicode: Д becomes 0x84 and ё 0xF1. What cannot be
    // turned into a key is dropped without ending the text: of \xC0\xAFz both bad bytes go and z
    // still arrives, and the € between x and y leaves no gap.
    const Case cases[] = {
        { "letters and signs", "a~ ", { char_key('a'), char_key('~'), char_key(' ') } },
        { "Cyrillic letters", "Дё", { char_key(0x84), char_key(0xF1) } },
        { "box drawing", "\u2592\u2554", { char_key(0xB1), char_key(0xC9) } },
        { "characters code page 866 lacks are left out", "x€y", { char_key('x'), char_key('y') } },
        { "control characters are no text", "\t\x7F", {} },
        { "an overlong form is broken, not a slash", "\xC0\xAFz", { char_key('z') } },
        { "a lead without its continuation", "\xD0z", { char_key('z') } },
        { "a character cut short at the end", "z\xD0", { char_key('z') } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keys_of_text(c.utf8), c.keys);
    }
}

TEST(WindowKeysTest, KeysWithoutTextComeFromKeyEvents)
{
    struct Case {
        SDL_Keysym key;
        std::optional<Key> entry;
    };
    // An empty entry means that the event puts nothing in the queue; if a plain letter gave a key
    // here as well, it would be typed twice. Ctrl with a letter gives the letter's number in the
    // alphabet, so Ctrl+H is 8, the same as Backspace, and Ctrl+M is 13, the same as Enter.
    const Case cases[] = {
        { keysym(SDLK_a), std::nullopt }, // its text comes as text input
        { keysym(SDLK_RETURN), char_key(13) },
        { keysym(SDLK_KP_ENTER), char_key(13) },
        { keysym(SDLK_BACKSPACE), char_key(8) },
        { keysym(SDLK_TAB), char_key(9) },
        { keysym(SDLK_ESCAPE), char_key(27) },
        { keysym(SDLK_h, KMOD_LCTRL), char_key(8) },
        { keysym(SDLK_m, KMOD_RCTRL), char_key(13) },
        { keysym(SDLK_LEFT), code_key(KeyCode::Left) },
        { keysym(SDLK_F1), code_key(KeyCode::F1) },
        { keysym(SDLK_F10), code_key(KeyCode::F10) },
        { keysym(SDLK_DELETE), code_key(KeyCode::Delete) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key.sym));
        EXPECT_EQ(key_of(c.key), c.entry);
    }
}

TEST(WindowKeysTest, HotKeysAreFullScreenAndScreenshot)
{
    EXPECT_EQ(hot_key_of(keysym(SDLK_F11)), HotKey::FullScreen);
    // Enter needs Alt to be a hot key; without it, as the last line checks, it stays an ordinary
    // key, which key_of turns into 13. Left and right modifiers count alike.
    EXPECT_EQ(hot_key_of(keysym(SDLK_RETURN, KMOD_LALT)), HotKey::FullScreen);
    EXPECT_EQ(hot_key_of(keysym(SDLK_KP_ENTER, KMOD_RALT)), HotKey::FullScreen);
    EXPECT_EQ(hot_key_of(keysym(SDLK_F12)), HotKey::Screenshot);
    EXPECT_EQ(hot_key_of(keysym(SDLK_F12, KMOD_LSHIFT)), HotKey::Record);
    EXPECT_EQ(hot_key_of(keysym(SDLK_F12, KMOD_RSHIFT)), HotKey::Record);
    EXPECT_EQ(hot_key_of(keysym(SDLK_RETURN)), HotKey::None);
}

TEST(WindowKeysTest, AltWithMOrCSwitchesTheLookAndNothingElseDoes)
{
    struct Case {
        SDL_Keysym key;
        HotKey hot;
    };
    // Shift held along with Alt does no harm, but Ctrl does: Ctrl+Alt+M is no hot key. Without Alt
    // the letters must give None, or typing an m would switch the look.
    const Case cases[] = {
        { keysym(SDLK_m, KMOD_LALT), HotKey::MonitorLook },
        { keysym(SDLK_m, KMOD_RALT | KMOD_SHIFT), HotKey::MonitorLook },
        { keysym(SDLK_c, KMOD_LALT), HotKey::CrtLook },
        { keysym(SDLK_m), HotKey::None },
        { keysym(SDLK_c, KMOD_LCTRL), HotKey::None }, // Ctrl+C reaches the machine
        { keysym(SDLK_m, KMOD_LCTRL | KMOD_LALT), HotKey::None },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key.sym));
        EXPECT_EQ(hot_key_of(c.key), c.hot);
    }
}

} // namespace
} // namespace ormit::platform
