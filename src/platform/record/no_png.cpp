// A build without the animated PNG encoder records no such files: asking for
// one fails while the options are read, before the program runs.

#include "platform/record/writer.hpp"

#include "platform/error.hpp"

namespace ormit::platform {

bool can_write_png_recording() { return false; }

std::unique_ptr<RecordWriter> make_png_writer(std::FILE*, int, int, const Palette&)
{
    throw PlatformError("this build records no animated PNG files");
}

} // namespace ormit::platform
