#pragma once
// A recording of the run as an animated GIF. Every present hands the screen
// over with its emulated time; a screen equal to the one before only makes
// the frame before last longer. A frame shorter than two hundredths of a
// second (browsers ignore shorter delays) is overwritten by the next one.
// A screen on which the program waits for a key is held for at least
// key_wait_hold_us, so a run with scripted keys still shows its prompts.
// Frames are encoded as they are closed, as the rectangle that changed;
// the file is written in one go when the program has ended.

#include "platform/error.hpp"
#include "platform/frontend.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ormit::platform {

constexpr EmulatedUs key_wait_hold_us = 1'500'000;

// Whether this build can record GIF files.
bool can_record_gif();
constexpr int max_record_scale = 8;

// The screen as the recording shows it: 320 * scale by 200 * scale pixels,
// each pixel of the four-colour picture (and of the 40-column text screen)
// scale by scale. An 80-column text screen has dots half as wide; where a
// recorded pixel covers dots of two colours, the one that is not the cell's
// background wins, so one-dot strokes of the font survive at scale 1.
Picture recorded_picture(const Frame& frame, int scale);

class GifRecorder final : public Watcher {
public:
    GifRecorder(std::string path, int scale);
    ~GifRecorder() override;
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    void presented(const Frame& frame, EmulatedUs at) override;
    void key_awaited(const Frame& frame, EmulatedUs at) override;
    void program_ends(const Frame& frame, EmulatedUs at) override;
    void finish() override;

    // What failed (encoding or writing the file).
    std::vector<std::string> failures() const override { return m_failures; }

private:
    struct Encoder;
    struct Pending {
        Picture picture;
        std::int64_t start_us = 0; // on the recording's own clock
        bool key_awaited = false;
    };

    // When the pending frame ends, given the time of the next screen.
    std::int64_t end_of_pending(std::int64_t now_us);
    void emit(int delay_cs);
    void close_last(std::int64_t now_us);
    void fail(const std::string& message);

    std::string m_path;
    int m_scale;
    std::unique_ptr<Encoder> m_encoder;
    // The frame seen last: a frame seen twice, or one that shows what the
    // one before showed, only lengthens the pending one.
    std::uint64_t m_last_frame = 0;
    Palette m_palette = adapter_palette;
    std::optional<Pending> m_pending;
    // The recording's clock runs ahead of the emulated one by the time that
    // held screens added.
    std::int64_t m_shift_us = 0;
    bool m_finished = false;
    std::vector<std::string> m_failures;
};

} // namespace ormit::platform
