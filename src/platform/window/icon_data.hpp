#pragma once
// The PNG of the window's icon, built in from the packaging's icons.

#include <cstddef>
#include <cstdint>

namespace ormit::platform {

extern const std::uint8_t window_icon_png[];
extern const std::size_t window_icon_png_size;

} // namespace ormit::platform
