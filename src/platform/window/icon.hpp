#pragma once
// The window's icon: the disc of the still picture, as the desktop's icons
// show it, built into the program.

#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace ormit::platform {

// Gives the window its icon; nothing where this build reads no PNG.
void set_window_icon(SDL_Window* window);

} // namespace ormit::platform
