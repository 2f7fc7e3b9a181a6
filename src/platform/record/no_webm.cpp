// A build without the VP9 encoder records no such files: asking for
// one fails while the options are read, before the program runs.

#include "platform/record/writer.hpp"

#include "platform/error.hpp"

namespace ormit::platform {

bool can_write_webm_recording() { return false; }

std::unique_ptr<RecordWriter> make_webm_writer(std::FILE*, int, int, const Palette&)
{
    throw PlatformError("this build records no WebM files");
}

} // namespace ormit::platform
