#pragma once
// What the core asks of the machine it runs on: a display that shows the
// Screen, its font, a keyboard queue, the pace of the program and the end of
// the process. The core owns this interface and calls it; a platform
// implements it. The machine never ends the program itself: where a pacing
// call answers Stop, or the keyboard is closed, the core calls end_program.

#include "screen/types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ormit {

class Screen;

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

// The 8x8 font of the graphics screen: eight bytes a glyph, top line first,
// the leftmost pixel in bit 7.
using Font = std::array<std::uint8_t, 256 * 8>;

// The display as the program finds it at start.
struct StartupDisplay {
    AdapterMode mode = AdapterMode::Text80;
    TextCursor cursor {};
};

// What a pacing call answers: go on, or end the program (the window was
// closed, an interrupt came).
enum class Run : std::uint8_t { On, Stop };

// What the line editor holds when it asks for a key. A keyboard with an
// end-of-input key (Ctrl+D at a terminal) closes with it only on an empty
// line, as a terminal's own line editing does.
struct KeyRequest {
    std::size_t line_length = 0;
};

class Machine {
public:
    virtual ~Machine() = default;

    virtual StartupDisplay startup_display() const = 0;
    virtual const Font& font() const = 0;
    virtual bool can_show(AdapterMode mode) const = 0;

    // Every call hands over the work done since the last one: pixels written
    // one by one and bytes written or moved whole, which cost emulated time.

    // The screen changed in a way to show at once: a mode switch, the
    // display cursor shown or hidden, a typed line taken.
    virtual void show(const Screen& screen, std::uint64_t work) = 0;
    // One statement of the program has run.
    [[nodiscard]] virtual Run statement_done(const Screen& screen, std::uint64_t work) = 0;
    // A counted empty loop begins; then its passes, all of them in one call
    // (the loop does nothing else, so the machine may charge them at once).
    virtual void pause_begins(const Screen& screen, std::uint64_t work) = 0;
    [[nodiscard]] virtual Run pause_passes(const Screen& screen, std::uint32_t passes) = 0;
    // The next key of the queue; waits for one. No value when the keyboard
    // is closed (or the program is asked to end while it waits).
    virtual std::optional<Key> next_key(const Screen& screen, std::uint64_t work, KeyRequest request) = 0;
    // end_program was called; the screen is still as the program left it.
    virtual void program_ending(const Screen& screen, std::uint64_t work) = 0;
    // end_program has given the start-up display back. report is the error
    // report line, empty when the program ended normally.
    virtual void display_given_back(const Screen& screen, std::string_view report) = 0;
};

} // namespace ormit
