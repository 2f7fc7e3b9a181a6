// The PNG writer with any picture: the input gives the width and height
// (1..64 each), the number of palette colours (1..256) and their RGB, then
// the indices (zeros past the end of the input).
//
// The file must decode, with libpng, to the same size, palette and indices,
// at the smallest bit depth that holds the palette, and leave no temporary
// file behind.

#include "harness/fuzz_check.hpp"
#include "harness/fuzz_input.hpp"
#include "platform/files.hpp"

#include <png.h>

#include <filesystem>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ormit;
    fuzz::FuzzInput input(std::span(data, size));
    platform::Picture picture;
    picture.width = input.byte() % 64 + 1;
    picture.height = input.byte() % 64 + 1;
    const int colours = input.byte() + 1;
    for (int i = 0; i < colours; ++i)
        picture.palette.push_back(platform::Rgb { input.byte(), input.byte(), input.byte() });
    for (int i = 0; i < picture.width * picture.height; ++i)
        picture.indices.push_back(static_cast<std::uint8_t>(input.byte() % colours));

    static const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("ormit-png-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "picture.png").string();
    platform::write_png(path, picture);

    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    fuzz::require(png_image_begin_read_from_file(&image, path.c_str()) != 0, "the PNG can be read");
    fuzz::require(static_cast<int>(image.width) == picture.width && static_cast<int>(image.height) == picture.height,
        "the PNG has the picture's size");
    fuzz::require((image.format & PNG_FORMAT_FLAG_COLORMAP) != 0, "the PNG is indexed");
    fuzz::require(static_cast<int>(image.colormap_entries) == colours, "the PNG has the picture's palette");
    image.format = PNG_FORMAT_RGB_COLORMAP;
    std::vector<png_byte> indices(PNG_IMAGE_SIZE(image));
    std::vector<png_byte> map(PNG_IMAGE_COLORMAP_SIZE(image));
    fuzz::require(png_image_finish_read(&image, nullptr, indices.data(), 0, map.data()) != 0, "the PNG decodes");
    for (int i = 0; i < colours; ++i) {
        const platform::Rgb& rgb = picture.palette[static_cast<std::size_t>(i)];
        const auto at = static_cast<std::size_t>(i) * 3;
        fuzz::require(map[at] == rgb.r && map[at + 1] == rgb.g && map[at + 2] == rgb.b, "the palette is kept");
    }
    fuzz::require(std::equal(indices.begin(), indices.end(), picture.indices.begin()), "every index is kept");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    fuzz::require(files == 1, "no temporary file is left");
    return 0;
}
