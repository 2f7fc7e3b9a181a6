// Makes the README's two pictures of the window's looks from a shot of the
// program (one pixel a dot): the sharp picture and the picture tube's look,
// each as the window draws it at four times 320 x 240, cropped to the same
// 320 x 240 pixels at one pixel a pixel.
//
//   crt_pictures SHOT.png SHARP.png CRT.png

#include "platform/window/crt.hpp"
#include "platform/window/stretch.hpp"

#include <png.h>

#include <cstdio>
#include <vector>

using namespace ormit::platform;

namespace {

constexpr int shown_width = 1280;
constexpr int shown_height = 960;
// The crop: the middle of the picture, where the still picture is busiest.
constexpr Rect crop { 480, 300, 320, 240 };

bool write_crop(const char* path, const std::vector<std::uint32_t>& pixels)
{
    std::vector<std::uint8_t> rgb;
    for (int y = crop.y; y < crop.y + crop.height; ++y)
        for (int x = crop.x; x < crop.x + crop.width; ++x) {
            const std::uint32_t pixel = pixels[static_cast<std::size_t>(y * shown_width + x)];
            rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
            rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
            rgb.push_back(static_cast<std::uint8_t>(pixel));
        }
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(crop.width);
    image.height = static_cast<png_uint_32>(crop.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr) != 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: crt_pictures SHOT.png SHARP.png CRT.png\n");
        return 2;
    }
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> rgb;
    if (png_image_begin_read_from_file(&image, argv[1]) != 0) {
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0)
            rgb.clear();
    }
    if (rgb.empty()) {
        std::fprintf(stderr, "crt_pictures: cannot read %s\n", argv[1]);
        return 1;
    }
    // The shot's colours as a palette of the picture.
    Picture picture { static_cast<int>(image.width), static_cast<int>(image.height), {}, {} };
    for (std::size_t at = 0; at < rgb.size(); at += 3) {
        const Rgb colour { rgb[at], rgb[at + 1], rgb[at + 2] };
        std::size_t index = 0;
        while (index < picture.palette.size() && picture.palette[index] != colour)
            ++index;
        if (index == picture.palette.size())
            picture.palette.push_back(colour);
        picture.indices.push_back(static_cast<std::uint8_t>(index));
    }
    SharpStretch sharp;
    sharp.update(picture, shown_width, shown_height);
    CrtLook crt;
    crt.update(picture, shown_width, shown_height);
    if (!write_crop(argv[2], sharp.pixels()) || !write_crop(argv[3], crt.pixels())) {
        std::fprintf(stderr, "crt_pictures: cannot write the pictures\n");
        return 1;
    }
    return 0;
}
