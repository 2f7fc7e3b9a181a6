#pragma once
// The pictures that the end-to-end tests take of the program in a window or
// a terminal, kept as PNG files in one folder of the build (ORMIT_SCREENSHOTS)
// for people to look at; each test writes its own names over those of the
// run before.

#include "support/processes.hpp"

#include <filesystem>
#include <string>

namespace ormit::testing {

// Keeps picture (what ImageMagick's convert reads, such as
// "rgb:screen.rgb" after "-size 1024x768 -depth 8") as name.png; nothing
// where the build names no folder or convert is missing.
inline void keep_screenshot(const std::string& picture, const std::string& name, const std::string& size = {})
{
#ifdef ORMIT_SCREENSHOTS
    const std::filesystem::path folder = ORMIT_SCREENSHOTS;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !on_path("convert"))
        return;
    const std::string sized = size.empty() ? std::string() : "-size " + size + " -depth 8 ";
    const std::string command
        = "convert " + sized + "'" + picture + "' '" + (folder / (name + ".png")).string() + "' >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
#else
    (void)picture;
    (void)name;
    (void)size;
#endif
}

} // namespace ormit::testing
