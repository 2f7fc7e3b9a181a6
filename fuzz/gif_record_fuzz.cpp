// The GIF recording with any run of screens: the input is up to 8 moments,
// seven bytes each: what changes (the low two bits of the first byte: a
// filled box, the colours, nothing; bit 2: the program waits for a key
// there), the box's corners (x and y a byte each, x doubled into 0..319),
// its colour, and the time since the moment before in milliseconds. The run
// ends 0..255 ms after the last moment.
//
// The file must decode with giflib; the picture a viewer sees after the last
// frame must be the last screen as the recording shows it, every delay at
// least 2/100 s, and the delays must add up to the run's time.

#include "harness/fuzz_check.hpp"
#include "harness/fuzz_input.hpp"
#include "platform/font.hpp"
#include "platform/frame.hpp"
#include "platform/record/record.hpp"
#include "support/fake_machine.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

using namespace ormit;

// Enough for screens that merge, are held for a key and change back, and
// few enough that a run takes milliseconds: every moment may change the
// whole 640 x 400 picture, which is encoded and decoded again.
constexpr int most_moments = 8;

struct Seen {
    int width = 0;
    int height = 0;
    std::vector<platform::Rgb> canvas;
    std::vector<int> delays_cs;
};

// Into seen, whose buffers the runs share: fresh ones of 768,000 bytes
// each run cost more than the check.
void play(const std::string& path, Seen& seen)
{
    seen.delays_cs.clear();
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    fuzz::require(gif != nullptr, "the recording opens");
    fuzz::require(DGifSlurp(gif) == GIF_OK, "the recording decodes");
    seen.width = gif->SWidth;
    seen.height = gif->SHeight;
    seen.canvas.assign(static_cast<std::size_t>(seen.width) * static_cast<std::size_t>(seen.height), {});
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& desc = image.ImageDesc;
        const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        GraphicsControlBlock control {};
        DGifSavedExtensionToGCB(gif, i, &control);
        fuzz::require(desc.Left + desc.Width <= seen.width && desc.Top + desc.Height <= seen.height,
            "every frame lies inside the picture");
        // Along raw rows: the canvas holds 256,000 pixels.
        const GifByteType* raster = image.RasterBits;
        for (int y = 0; y < desc.Height; ++y) {
            platform::Rgb* row
                = seen.canvas.data() + static_cast<std::ptrdiff_t>((desc.Top + y) * seen.width + desc.Left);
            for (int x = 0; x < desc.Width; ++x, ++raster) {
                const int index = *raster;
                if (index != control.TransparentColor) {
                    const GifColorType c = colours->Colors[index];
                    row[x] = platform::Rgb { c.Red, c.Green, c.Blue };
                }
            }
        }
        seen.delays_cs.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput input(std::span(data, size));
    static const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("ormit-gif-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "run.gif").string();

    testing::GraphicsFixture f;
    platform::FrameBuilder frames(platform::cp866_font());
    platform::RecordSettings settings;
    settings.frames = platform::RecordFrames::Screen;
    platform::EmulatedUs at = 0;
    platform::EmulatedUs first_at = 0;
    platform::EmulatedUs held_us = 0;
    {
        platform::Recorder recorder(path, settings);
        for (int moment = 0; moment < most_moments && !input.empty(); ++moment) {
            const std::uint8_t what = input.byte();
            const int x0 = input.byte() * 320 / 256;
            const int y0 = input.byte() % 200;
            const int x1 = input.byte() * 320 / 256;
            const int y1 = input.byte() % 200;
            const auto colour = static_cast<ColourIndex>(input.byte() & 3);
            at += static_cast<platform::EmulatedUs>(input.byte()) * 1000;
            if ((what & 3) == 0)
                f.screen.fill_rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), colour);
            else if ((what & 3) == 1)
                f.screen.set_colours(colour * 5, colour & 1, {});
            const platform::Frame& frame = frames.update(f.screen);
            if (moment == 0)
                first_at = at;
            recorder.presented(frame, at);
            if ((what & 4) != 0) {
                recorder.key_awaited(frame, at);
                held_us += platform::key_wait_hold_us;
            }
        }
        at += static_cast<platform::EmulatedUs>(input.byte()) * 1000;
        const platform::Frame& last = frames.update(f.screen);
        recorder.program_ends(last, at);
        recorder.finish();
        fuzz::require(recorder.failures().empty(), "the recording is written");
    }

    static Seen seen;
    play(path, seen);
    const platform::Picture expected = platform::recorded_picture(frames.frame(), 1, platform::RecordAspect::Square);
    fuzz::require(
        seen.width == expected.width && seen.height == expected.height, "the recording has the picture's size");
    static std::vector<platform::Rgb> want;
    want.resize(expected.indices.size());
    const platform::Rgb* palette = expected.palette.data();
    std::transform(expected.indices.begin(), expected.indices.end(), want.begin(),
        [palette](std::uint8_t index) { return palette[index]; });
    static_assert(sizeof(platform::Rgb) == 3);
    fuzz::require(want.size() == seen.canvas.size()
            && std::memcmp(want.data(), seen.canvas.data(), want.size() * sizeof(platform::Rgb)) == 0,
        "the last picture seen is the last screen");
    int total_cs = 0;
    for (const int delay : seen.delays_cs) {
        fuzz::require(delay >= 2, "no frame is shorter than 2/100 s");
        total_cs += delay;
    }
    // The run's time from the first screen, with up to 1.5 s added for each
    // screen that waited for a key, and the last frame's 2/100 s at least.
    const auto run_cs = static_cast<int>((at + 5000) / 10000) - static_cast<int>((first_at + 5000) / 10000);
    if (!(total_cs >= run_cs && total_cs <= run_cs + static_cast<int>(held_us / 10000) + 2))
        std::fprintf(
            stderr, "delays %d cs, run %d cs, held %d cs\n", total_cs, run_cs, static_cast<int>(held_us / 10000));
    fuzz::require(total_cs >= run_cs && total_cs <= run_cs + static_cast<int>(held_us / 10000) + 2,
        "the delays add up to the run's time");
    return 0;
}
