/*
 * Decodes the built-in PNG with libpng into RGBA pixels and hands them to SDL as the window's
 * icon; if a step fails, the window stays as it was.
 */
#include "platform/window/icon.hpp"

#include "platform/window/icon_data.hpp"

#include <png.h>

#include <cstdint>
#include <vector>

namespace ormit::platform {

void set_window_icon(SDL_Window* window)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, window_icon_png, window_icon_png_size) == 0)
        return;
    image.format = PNG_FORMAT_RGBA;
    // The size depends on the format, so the format is set first.
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return;
    }
    const auto width = static_cast<int>(image.width);
    const auto height = static_cast<int>(image.height);
    // The surface borrows the vector's memory, so it is freed before pixels goes.
    SDL_Surface* icon
        = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr)
        return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

} // namespace ormit::platform
