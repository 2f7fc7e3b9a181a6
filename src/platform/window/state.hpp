#pragma once
// What the window keeps between runs, in a folder of its own
// ($XDG_STATE_HOME/ormit-demo, else ~/.local/state/ormit-demo): its place
// and size at the end of the last run, as one line "X Y WIDTH HEIGHT" in
// the file "window", and the file "started" once the program has started
// there. Nothing here throws: what cannot be read or written is left alone,
// and a file that is not what this program wrote is passed over.

#include <optional>
#include <string>

namespace ormit::platform {

struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

// The folder, from XDG_STATE_HOME (when it names a folder in full) or HOME;
// empty when neither is set.
std::string window_state_folder();

// The place kept in folder: none when there is none, or when the file is
// not one line of four whole numbers with a size of 1 to 4096 each way and
// a place within 100000 of the origin.
std::optional<WindowPlace> read_window_place(const std::string& folder);
// Keeps place in folder (made when missing), under a temporary name until
// it is whole; anything but a plain file in its place is left alone.
void write_window_place(const std::string& folder, const WindowPlace& place);

// True when the program had not started with folder before; marks it as
// started, so that this is true once.
bool first_start(const std::string& folder);

} // namespace ormit::platform
