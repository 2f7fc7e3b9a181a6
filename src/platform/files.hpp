#pragma once
// Files the program writes: shots and recordings. Each is written through a
// temporary name beside it and renamed, so a failed write leaves no half
// file. Every failure is one PlatformError whose message names the path.

#include "platform/frame.hpp"

#include "platform/error.hpp"
#include <string>

namespace ormit::platform {

// Whether this build can write PNG files.
bool can_write_png();

// An indexed PNG at the smallest bit depth that holds the palette.
void write_png(const std::string& path, const Picture& picture);
void write_file(const std::string& path, const std::string& bytes);

// Checks that a file can be created at path (used before the program starts).
void check_writable(const std::string& path);

// The temporary name a file is written under before it is renamed to path.
std::string temporary_name(const std::string& path);
// Renames a written temporary file to path; removes it on failure.
void commit(const std::string& temporary, const std::string& path);

} // namespace ormit::platform
