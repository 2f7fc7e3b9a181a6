#pragma once
// The file formats of a recording. The Recorder hands each writer frames as
// rectangles of colour numbers (0..15, their RGB in the palette) in which
// transparent_pixel keeps what the frame below showed; the first frame is
// the whole picture without transparency. Each writer streams into the file
// it is given and keeps nothing of a frame once written, except what its
// format must write at the end.

#include "platform/palette.hpp"
#include "platform/rect.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace ormit::platform {

constexpr std::uint8_t transparent_pixel = 16;
// The longest delay of one frame; a longer one is split.
constexpr int max_frame_delay_cs = 65535;

class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    // pixels: rect.width * rect.height, row by row. Throws PlatformError.
    virtual void add(const Rect& rect, const std::uint8_t* pixels, int delay_cs) = 0;
    // Writes what ends the file; throws PlatformError.
    virtual void close() = 0;
};

// Each is defined beside its encoder, or by a stub in a build without it
// that says no and throws PlatformError.
bool can_write_gif_recording();
bool can_write_png_recording();
bool can_write_webp_recording();
bool can_write_webm_recording();
std::unique_ptr<RecordWriter> make_gif_writer(std::FILE* file, int width, int height, const Palette& palette);
std::unique_ptr<RecordWriter> make_png_writer(std::FILE* file, int width, int height, const Palette& palette);
std::unique_ptr<RecordWriter> make_webp_writer(std::FILE* file, int width, int height, const Palette& palette);
std::unique_ptr<RecordWriter> make_webm_writer(std::FILE* file, int width, int height, const Palette& palette);

// Writes bytes to the file or throws PlatformError with the reason.
void write_bytes(std::FILE* file, const void* data, std::size_t size);

} // namespace ormit::platform
