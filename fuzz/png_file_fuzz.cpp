// The PNG writer with any picture: the input gives the width and height
// (1..64 each), the number of palette colours (1..256) and their RGB, then
// the indices (zeros past the end of the input).
//
// The file must decode, with libpng, to the same size, palette and indices,
// at the smallest bit depth that holds the palette (2 at the least), and
// leave no temporary file behind.

#include "harness/fuzz_check.hpp"
#include "harness/fuzz_input.hpp"
#include "platform/files.hpp"
#include "support/png_read.hpp"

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

    const test::PngRead png = test::read_png(path);
    fuzz::require(png.width == picture.width && png.height == picture.height, "the PNG has the picture's size");
    fuzz::require(png.colour_type == PNG_COLOR_TYPE_PALETTE, "the PNG is indexed");
    const int depth = colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
    fuzz::require(png.bit_depth == depth, "the PNG has the smallest bit depth that holds the palette");
    fuzz::require(png.palette == picture.palette, "the palette is kept");
    fuzz::require(png.indices == picture.indices, "every index is kept");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    fuzz::require(files == 1, "no temporary file is left");
    return 0;
}
