// PNG through libpng, encoded into memory and then written as any other file.
// libpng reports errors by jumping back to the setjmp below, past every frame
// in between: so nothing with a destructor lives in the function that calls
// setjmp, and the write callback never lets an exception out into libpng.

#include "platform/files.hpp"
#include "platform/utf8.hpp"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace ormit::platform {

namespace {

struct Encoding {
    std::string bytes;
    std::vector<png_color> colours;
    std::vector<png_bytep> rows;
};

extern "C" void append_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* encoding = static_cast<Encoding*>(png_get_io_ptr(png));
    try {
        encoding->bytes.append(reinterpret_cast<const char*>(data), length);
    } catch (...) {
        png_error(png, "out of memory");
    }
}

extern "C" void flush_nothing(png_structp) {}

// Only plain values here: see the top of the file.
bool encode(png_structp png, png_infop info, const Picture& picture, Encoding& encoding)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, &encoding, append_bytes, flush_nothing);
    const std::size_t entries = picture.palette.size();
    const int depth = entries <= 4 ? 2 : (entries <= 16 ? 4 : 8);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), depth,
        PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, encoding.colours.data(), static_cast<int>(encoding.colours.size()));
    png_write_info(png, info);
    png_set_packing(png);
    png_write_image(png, encoding.rows.data());
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool can_write_png() { return true; }

void write_png(const std::string& path, const Picture& picture)
{
    Encoding encoding;
    for (const Rgb& rgb : picture.palette)
        encoding.colours.push_back(png_color { rgb.r, rgb.g, rgb.b });
    for (int y = 0; y < picture.height; ++y)
        encoding.rows.push_back(const_cast<png_bytep>(
            &picture.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width)]));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool encoded = png != nullptr && info != nullptr && encode(png, info, picture, encoding);
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    if (!encoded)
        throw PlatformError("cannot write " + shown_text(path) + ": the PNG encoder failed");
    write_file(path, encoding.bytes);
}

} // namespace ormit::platform
