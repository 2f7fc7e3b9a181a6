#pragma once
// A PNG read back as the program writes it (indexed, packed at the smallest
// bit depth): its size, depth, colour type, palette and one index a pixel.
// Needs libpng.

#include "platform/palette.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

namespace ormit::test {

struct PngRead {
    int width = 0;
    int height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    std::vector<platform::Rgb> palette;
    std::vector<std::uint8_t> indices;

    // Each pixel's colour through the palette.
    std::vector<platform::Rgb> pixels() const
    {
        std::vector<platform::Rgb> colours;
        colours.reserve(indices.size());
        for (const std::uint8_t index : indices)
            colours.push_back(index < palette.size() ? palette[index] : platform::Rgb {});
        return colours;
    }
};

// Nothing read (width 0) when the file is missing or not a PNG.
inline PngRead read_png(const std::string& file)
{
    PngRead result;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr)
        return result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, in);
        png_read_info(png, info);
        result.width = static_cast<int>(png_get_image_width(png, info));
        result.height = static_cast<int>(png_get_image_height(png, info));
        result.bit_depth = png_get_bit_depth(png, info);
        result.colour_type = png_get_color_type(png, info);
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        for (int i = 0; i < count; ++i)
            result.palette.push_back(platform::Rgb { colours[i].red, colours[i].green, colours[i].blue });
        png_set_packing(png);
        png_read_update_info(png, info);
        result.indices.resize(static_cast<std::size_t>(result.width) * static_cast<std::size_t>(result.height));
        for (int y = 0; y < result.height; ++y)
            png_read_row(
                png, &result.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(result.width)], nullptr);
        png_read_end(png, nullptr);
    } else {
        result = PngRead {};
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return result;
}

} // namespace ormit::test
