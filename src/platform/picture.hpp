#pragma once
// The screen as a picture of palette indices, for files and back ends that
// draw pixels: the four-colour picture as it is stored (index = ColourIndex,
// the palette holding the colours shown), the text screen drawn with the font
// in its attribute colours (index = CGA colour number).

#include "screen/colours.hpp"
#include "screen/screen.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ormit::platform {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices; // width * height, row by row
    std::vector<Rgb> palette;
};

Picture picture_of(const Screen& screen);

// The 25 rows of the text grid as UTF-8, trailing blanks cut, one line each.
// On the graphics screen a cell that holds exactly one glyph in the text
// colour on colour 0 reads as that character, any other cell as U+2592.
std::string text_of(const Screen& screen);

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Written through a temporary name and renamed, so a failed write leaves no
// half file. Throws FileError with a message that names the path.
void write_png(const std::string& path, const Picture& picture);
void write_file(const std::string& path, const std::string& bytes);

// Checks that a file can be created at path (used before the program starts).
void check_writable(const std::string& path);

} // namespace ormit::platform
