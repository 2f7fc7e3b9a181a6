/*
 * Turns a Screen into a Picture of one-byte palette indices or into UTF-8 lines, and puts finished
 * bytes on disk. Both conversions branch on whether the screen is in graphics mode; in text mode
 * they read cells, in graphics mode pixels, which the text conversion matches back to glyphs. The
 * writers share one path: open a temporary file beside the target, write and close it, then rename
 * it over the target, or remove it and throw FileError.
 */
#include "platform/picture.hpp"

#include "platform/cp866.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace ormit::platform {

namespace {

Picture graphics_picture(const Screen& screen)
{
    Picture picture { screen_width, screen_height, {}, {} };
    picture.indices.resize(static_cast<std::size_t>(screen_width * screen_height));
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x)
            picture.indices[static_cast<std::size_t>(y * screen_width + x)] = screen.read_pixel(x, y);
    }
    // Stored indices stay as they are and the palette carries the colour choice: a pixel stored as
    // 2 keeps index 2, and entry 2 holds the RGB of shown_colour(2).
    for (ColourIndex index = 0; index < 4; ++index)
        picture.palette.push_back(cga_rgb[static_cast<std::size_t>(screen.shown_colour(index))]);
    return picture;
}

Picture text_picture(const Screen& screen)
{
    const int columns = screen.text_columns();
    Picture picture { columns * 8, text_rows * 8, {}, { cga_rgb.begin(), cga_rgb.end() } };
    picture.indices.resize(static_cast<std::size_t>(picture.width * picture.height));
    const Font& font = cp866_font();
    for (int row = 1; row <= text_rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const TextCell cell = screen.cell(row, column);
            const auto fg = static_cast<std::uint8_t>(attribute_foreground(cell.attribute));
            const auto bg = static_cast<std::uint8_t>(attribute_background(cell.attribute));
            for (int line = 0; line < 8; ++line) {
                const std::uint8_t bits
                    = font[static_cast<std::size_t>(cell.code) * 8 + static_cast<std::size_t>(line)];
                for (int i = 0; i < 8; ++i) {
                    const auto at
                        = static_cast<std::size_t>(((row - 1) * 8 + line) * picture.width + (column - 1) * 8 + i);
                    picture.indices[at] = (bits & (0x80 >> i)) != 0 ? fg : bg;
                }
            }
        }
    }
    return picture;
}

// The code whose glyph in the text colour on colour 0 is exactly this cell.
int glyph_in_cell(const Screen& screen, int row, int column)
{
    std::array<std::uint8_t, 8> bits {};
    const ColourIndex ink = screen.text_colour();
    for (int line = 0; line < 8; ++line) {
        for (int i = 0; i < 8; ++i) {
            const ColourIndex pixel = screen.read_pixel((column - 1) * 8 + i, (row - 1) * 8 + line);
            // When the text colour is itself 0, no pixel counts as ink: a cell of all 0 leaves
            // bits empty, and any other pixel rejects the cell.
            if (pixel == ink && ink != 0)
                bits[static_cast<std::size_t>(line)]
                    = static_cast<std::uint8_t>(bits[static_cast<std::size_t>(line)] | (0x80 >> i));
            else if (pixel != 0)
                return -1;
        }
    }
    const Font& font = cp866_font();
    const auto matches
        = [&](int code) { return std::memcmp(&font[static_cast<std::size_t>(code) * 8], bits.data(), 8) == 0; };
    // Space is tried before the search in code order, which would otherwise answer with a lower
    // code whose glyph is equally blank. Among other identical glyphs the lowest code wins.
    if (matches(' '))
        return ' ';
    for (int code = 0; code < 256; ++code) {
        if (matches(code))
            return code;
    }
    return -1;
}

// The same directory as path, so the rename stays within one file system; the process id keeps two
// running processes apart. For process 42, "a.png" becomes "a.png.tmp42".
std::string temporary_name(const std::string& path) { return path + ".tmp" + std::to_string(::getpid()); }

void commit(const std::string& temporary, const std::string& path)
{
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, because remove may overwrite errno before the message is built.
        const int error = errno;
        std::remove(temporary.c_str());
        throw FileError("cannot write " + path + ": " + std::strerror(error));
    }
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The error names path, the file the caller asked for, not the temporary one. The deleter closes
// the file if an exception leaves the writer early.
std::unique_ptr<std::FILE, FileCloser> open_temporary(const std::string& temporary, const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
    if (!file)
        throw FileError("cannot write " + path + ": " + std::strerror(errno));
    return file;
}

} // namespace

Picture picture_of(const Screen& screen)
{
    return screen.is_graphics() ? graphics_picture(screen) : text_picture(screen);
}

std::string text_of(const Screen& screen)
{
    std::string out;
    const int columns = screen.text_columns();
    for (int row = 1; row <= text_rows; ++row) {
        std::string line;
        for (int column = 1; column <= columns; ++column) {
            if (screen.is_graphics()) {
                const int code = glyph_in_cell(screen, row, column);
                append_utf8(line, code < 0 ? U'\u2592' : cp866_unicode[static_cast<std::size_t>(code)]);
            } else {
                append_utf8(line, cp866_unicode[screen.cell(row, column).code]);
            }
        }
        // Cutting single bytes cannot split a character, since no byte of a multi-byte UTF-8
        // sequence equals a space.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

void write_png(const std::string& path, const Picture& picture)
{
    const std::string temporary = temporary_name(path);
    bool written = false;
    {
        auto file = open_temporary(temporary, path);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
        if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
            png_init_io(png, file.get());
            // The smallest of these bit depths that holds the palette: 4 colours take 2 bits, so a
            // row of 320 pixels packs into 80 bytes; 16 colours take 4 bits.
            png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                picture.palette.size() <= 4 ? 2 : (picture.palette.size() <= 16 ? 4 : 8), PNG_COLOR_TYPE_PALETTE,
                PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            std::vector<png_color> colours;
            for (const Rgb& rgb : picture.palette)
                colours.push_back(png_color { rgb.r, rgb.g, rgb.b });
            png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
            png_write_info(png, info);
            // The rows passed below hold one index per byte; without packing, libpng would read
            // them as already packed to the bit depth.
            png_set_packing(png);
            for (int y = 0; y < picture.height; ++y) {
                auto* row = const_cast<png_bytep>(&picture.indices[static_cast<std::size_t>(y * picture.width)]);
                png_write_row(png, row);
            }
            png_write_end(png, nullptr);
            written = std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
        }
        png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
        // fclose stands first so that it runs even when written is false, and its result counts
        // because buffered data may fail to reach the disk only here. release keeps the deleter
        // from closing the file again.
        written = std::fclose(file.release()) == 0 && written;
    }
    if (!written) {
        std::remove(temporary.c_str());
        throw FileError("cannot write " + path);
    }
    commit(temporary, path);
}

// An empty bytes is no failure: fwrite answers 0, which equals its size, and an empty file
// results.
void write_file(const std::string& path, const std::string& bytes)
{
    const std::string temporary = temporary_name(path);
    bool written = false;
    {
        auto file = open_temporary(temporary, path);
        written
            = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() && std::fflush(file.get()) == 0;
        written = std::fclose(file.release()) == 0 && written;
    }
    if (!written) {
        std::remove(temporary.c_str());
        throw FileError("cannot write " + path);
    }
    commit(temporary, path);
}

// Tries the temporary name the writers use, so a file already at path is neither opened nor
// truncated. Throws FileError when the temporary file cannot be created.
void check_writable(const std::string& path)
{
    const std::string temporary = temporary_name(path);
    auto file = open_temporary(temporary, path);
    file.reset();
    std::remove(temporary.c_str());
}

} // namespace ormit::platform
