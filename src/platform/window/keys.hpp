#pragma once
// From SDL's keyboard events to entries of the keyboard queue. Characters
// come through text input (so the desktop's keyboard layout applies), the
// keys that have no text through key events.

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "screen/machine.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ormit::platform {

enum class HotKey : std::uint8_t {
    None,
    Help,
    FullScreen,
    Screenshot,
    Record,
    Pause,
    StepFrame,
    Faster,
    Slower,
    MonitorLook,
    CrtLook
};

// F1 shows the keys over the picture and hides them again (the program
// ignores function keys), F11 or Alt+Enter toggles full screen, F12 takes
// a screenshot, Shift+F12 starts and stops a recording, Pause or
// Ctrl+P halts and resumes the run, Ctrl+N steps on to the next picture
// while it is halted, Ctrl with + (or =, or the keypad's +)
// makes it faster and Ctrl with - (or the keypad's -) slower. Alt+M
// shows the picture on the next monitor (colour, green, amber, white) and
// Alt+C turns the picture tube's look on and off: the machine's keyboard
// has no use for Alt with a letter.
HotKey hot_key_of(const SDL_Keysym& key);

// The queue entry of a key event, when it is one of the keys that text
// input does not give: Return, Backspace, Tab, Esc, Ctrl with a letter,
// the cursor and editing keys, F2 to F10.
std::optional<Key> key_of(const SDL_Keysym& key);

// The characters of a piece of text input, in code page 866; characters
// that code page 866 does not have are left out.
std::vector<Key> keys_of_text(std::string_view utf8);

} // namespace ormit::platform
