#pragma once
// Files the program writes: shots and recordings. Each is written through a
// temporary name beside it and renamed, so a failed write leaves no half
// file. Every failure is one PlatformError whose message names the path;
// every file written whole is one WrittenFile, which the program names on
// standard error once the display is given back.

#include "platform/frame.hpp"

#include "platform/error.hpp"
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace ormit::platform {

// A file written whole, as its line says: "shot written to scene.png,
// 320 × 200 pixels", "recording written to cycle.gif, 640 × 400 pixels,
// 219 frames".
struct WrittenFile {
    enum class Kind : std::uint8_t { Shot, Recording };
    // Pixels of a picture, or characters of a text shot's grid.
    enum class Unit : std::uint8_t { Pixels, Characters };
    Kind kind = Kind::Shot;
    std::string path; // as given
    int width = 0;
    int height = 0;
    Unit unit = Unit::Pixels;
    long frames = 0; // a recording's
    friend bool operator==(const WrittenFile&, const WrittenFile&) = default;
};

// The line that names the file, without the program's name before it.
std::string written_line(const WrittenFile& file);

// Whether the file name at the end of path is a name followed by ending
// (given in lower case), in either case: "still.PNG" ends with ".png",
// ".png" and "shots/.png" do not, being hidden files with no name before it.
bool name_ends_with(std::string_view path, std::string_view ending);

// Whether this build can write PNG files.
bool can_write_png();

// An indexed PNG at the smallest bit depth that holds the palette.
void write_png(const std::string& path, const Picture& picture);
void write_file(const std::string& path, const std::string& bytes);

// The file that writing to path replaces: path itself, or the file its
// symbolic links lead to (written in that file's folder, so the link stays
// a link). Throws PlatformError when that is a folder, a FIFO or a device,
// or the links go round in a loop.
std::string write_target(const std::string& path);

// Checks that a file can be written at path (used before the program starts).
void check_writable(const std::string& path);

// A file being written: under a temporary name beside its target until
// commit renames it into place. Removed when it is dropped uncommitted.
class PendingFile {
public:
    // Throws PlatformError naming path when the file cannot be created.
    explicit PendingFile(const std::string& path);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    std::FILE* stream() { return m_file; }
    // Closes and renames; throws PlatformError with the reason when
    // anything written failed.
    void commit();

private:
    std::string m_path;
    std::string m_target;
    std::string m_temporary;
    std::FILE* m_file = nullptr;
};

} // namespace ormit::platform
