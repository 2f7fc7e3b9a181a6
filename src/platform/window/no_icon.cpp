#include "platform/window/icon.hpp"

namespace ormit::platform {

// Without libpng the built-in icon cannot be read: the desktop's own shows.
void set_window_icon(SDL_Window*) {}

} // namespace ormit::platform
