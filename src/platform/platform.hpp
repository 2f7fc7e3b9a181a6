#pragma once
// What the core asks of the machine it runs on: a display that shows the
// Screen, a keyboard queue, the pace of the program and the end of the
// process. The core calls these; a back end implements them.

#include "platform/font.hpp"
#include "screen/types.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ormit {
class Screen;
}

namespace ormit::platform {

// Adapter modes, numbered as the adapter's BIOS numbers them.
enum class AdapterMode : std::uint8_t {
    Text40Mono = 0,
    Text40 = 1,
    Text80Mono = 2,
    Text80 = 3,
    Graphics320 = 4, // four colours
    Graphics320Mono = 5, // the same picture with the colour burst off
    Graphics640 = 6, // two colours
    Later7 = 7, // modes of later adapters, 7..12
    Later8,
    Later9,
    Later10,
    Later11,
    Later12,
};

constexpr bool is_text_mode(AdapterMode mode) { return mode <= AdapterMode::Text80; }
constexpr int text_columns_of(AdapterMode mode)
{
    return (mode == AdapterMode::Text80Mono || mode == AdapterMode::Text80) ? 80 : 40;
}

// Keys without a character code.
enum class KeyCode : std::uint16_t {
    None = 0,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    Insert,
    Delete,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Other,
};

// One entry of the keyboard queue: a character code, or 0 and a key code.
struct Key {
    std::uint8_t character = 0;
    KeyCode code = KeyCode::None;
    friend constexpr bool operator==(Key, Key) = default;
};

constexpr Key char_key(std::uint8_t character) { return Key { character, KeyCode::None }; }
constexpr Key code_key(KeyCode code) { return Key { 0, code }; }

// The display as the program finds it at start.
struct StartupDisplay {
    AdapterMode mode = AdapterMode::Text80;
    TextCursor cursor {};
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual StartupDisplay startup_display() const = 0;
    virtual const Font& font() const = 0;
    virtual bool can_show(AdapterMode mode) const = 0;

    // The screen changed in a way to show at once: a mode switch, the
    // display cursor shown or hidden, the prompt waiting for a key.
    virtual void show(Screen& screen) = 0;

    // One statement of the program has run; the work it did is counted on
    // the screen (Screen::take_work) and costs emulated time.
    virtual void statement_done(Screen& screen) = 0;

    // A counted empty loop begins, and each of its passes.
    virtual void pause_begins(Screen& screen) = 0;
    virtual void pause_pass(Screen& screen) = 0;

    // The next key of the queue; blocks. No value when the keyboard is closed.
    virtual std::optional<Key> next_key(Screen& screen) = 0;

    // end_program was called; the screen is still as the program left it.
    virtual void program_ending(Screen& screen) = 0;

    // end_program has given the start-up display back. report is the error
    // report line, empty when the program ended normally.
    virtual void display_given_back(Screen& screen, std::string_view report) = 0;
};

} // namespace ormit::platform
