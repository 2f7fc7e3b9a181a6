// A build without libpng writes no PNG files.

#include "platform/files.hpp"
#include "platform/utf8.hpp"

namespace ormit::platform {

bool can_write_png() { return false; }

void write_png(const std::string& path, const Picture&)
{
    throw PlatformError("cannot write " + shown_text(path) + ": this build writes no PNG files");
}

} // namespace ormit::platform
