// A build without giflib records nothing: asking for a recording fails at
// once, before the program runs.

#include "platform/record/record.hpp"

namespace ormit::platform {

bool can_record_gif() { return false; }

struct GifRecorder::Encoder {};

GifRecorder::GifRecorder(std::string path, int scale)
    : m_path(std::move(path))
    , m_scale(scale)
{
    throw PlatformError("cannot record " + m_path + ": this build records no GIF files");
}

GifRecorder::~GifRecorder() = default;
void GifRecorder::presented(const Frame&, EmulatedUs) {}
void GifRecorder::key_awaited(const Frame&, EmulatedUs) {}
void GifRecorder::program_ends(const Frame&, EmulatedUs) {}
void GifRecorder::finish() {}

} // namespace ormit::platform
