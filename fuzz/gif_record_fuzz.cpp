// The GIF recording with any run of screens: the input is up to 8 moments,
// seven bytes each: what changes (the low two bits of the first byte: a
// filled box, the colours, nothing; bit 2: the program waits for a key
// there), the box's corners (x and y a byte each, x doubled into 0..319),
// its colour, and the time since the moment before in milliseconds. The run
// ends 0..255 ms after the last moment.
//
// The recording has one pixel a dot (320 x 200, the recorder's smallest
// picture), so that encoding and decoding it leave time for many runs. The
// file must decode with giflib; the picture a viewer sees after the last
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
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

using namespace ormit;

// Enough for screens that merge, are held for a key and change back, and
// few enough that a run takes milliseconds: every moment may change the
// whole picture, which is encoded and decoded again.
constexpr int most_moments = 8;

struct Seen {
    int width = 0;
    int height = 0;
    // The colour of each index of the file's table, which every frame uses.
    std::array<platform::Rgb, 256> table {};
    // The table index of each pixel; no_index before any frame covers it.
    std::vector<std::uint8_t> canvas;
    std::vector<int> delays_cs;
};

constexpr std::uint8_t no_index = 255;

// Into seen, whose buffers the runs share: fresh ones each run cost more
// than the check. Line by line into one reused line, without
// the decoder's copy of every frame.
void play(const std::string& path, Seen& seen)
{
    seen.delays_cs.clear();
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    fuzz::require(gif != nullptr, "the recording opens");
    seen.width = gif->SWidth;
    seen.height = gif->SHeight;
    fuzz::require(gif->SColorMap != nullptr && gif->SColorMap->ColorCount <= 255, "the file has a colour table");
    seen.table = {};
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
        const GifColorType c = gif->SColorMap->Colors[i];
        seen.table[static_cast<std::size_t>(i)] = platform::Rgb { c.Red, c.Green, c.Blue };
    }
    seen.canvas.assign(static_cast<std::size_t>(seen.width) * static_cast<std::size_t>(seen.height), no_index);
    static std::vector<GifPixelType> line;
    line.resize(static_cast<std::size_t>(seen.width));
    int transparent = NO_TRANSPARENT_COLOR;
    int delay_cs = -1;
    for (GifRecordType record = UNDEFINED_RECORD_TYPE; record != TERMINATE_RECORD_TYPE;) {
        fuzz::require(DGifGetRecordType(gif, &record) == GIF_OK, "the recording decodes");
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            fuzz::require(DGifGetExtension(gif, &code, &block) == GIF_OK, "the recording decodes");
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
                GraphicsControlBlock control {};
                fuzz::require(DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK, "a frame's timing decodes");
                transparent = control.TransparentColor;
                delay_cs = control.DelayTime;
            }
            while (block != nullptr)
                fuzz::require(DGifGetExtensionNext(gif, &block) == GIF_OK, "the recording decodes");
        } else if (record == IMAGE_DESC_RECORD_TYPE) {
            fuzz::require(DGifGetImageDesc(gif) == GIF_OK, "the recording decodes");
            const GifImageDesc& desc = gif->Image;
            fuzz::require(desc.ColorMap == nullptr && !desc.Interlace, "every frame uses the file's table, in order");
            fuzz::require(desc.Left >= 0 && desc.Top >= 0 && desc.Width <= seen.width && desc.Height <= seen.height
                    && desc.Left + desc.Width <= seen.width && desc.Top + desc.Height <= seen.height,
                "every frame lies inside the picture");
            fuzz::require(delay_cs >= 0, "every frame has its timing");
            for (int y = 0; y < desc.Height; ++y) {
                fuzz::require(DGifGetLine(gif, line.data(), desc.Width) == GIF_OK, "the recording decodes");
                std::uint8_t* row
                    = seen.canvas.data() + static_cast<std::ptrdiff_t>((desc.Top + y) * seen.width + desc.Left);
                const GifPixelType* from = line.data();
                for (int x = 0; x < desc.Width; ++x) {
                    if (from[x] != transparent)
                        row[x] = from[x];
                }
            }
            seen.delays_cs.push_back(delay_cs);
            transparent = NO_TRANSPARENT_COLOR;
            delay_cs = -1;
        }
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
    settings.one_pixel_a_dot = true;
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
    // Each dot of the last screen one pixel.
    const platform::Frame& last = frames.frame();
    const platform::Picture& dots = last.dots;
    fuzz::require(seen.width == 320 && seen.height == 200, "the recording has the picture's size");
    fuzz::require(dots.width == 320 && dots.height == 200, "the screen is 320 x 200 dots");
    // shows[dot index * 256 + table index]: whether a pixel of that table
    // index shows the colour of that dot; a pixel no frame covered shows
    // black.
    static std::array<bool, 16 * 256> shows;
    for (std::size_t dot = 0; dot < 16; ++dot) {
        const platform::Rgb want
            = dot < last.colour_numbers.size() ? last.palette[last.colour_numbers[dot] & 15] : platform::Rgb {};
        for (std::size_t index = 0; index < 256; ++index) {
            const platform::Rgb have = index == no_index ? platform::Rgb {} : seen.table[index];
            shows[dot * 256 + index] = want.r == have.r && want.g == have.g && want.b == have.b;
        }
    }
    bool same = true;
    for (std::size_t i = 0; i < seen.canvas.size(); ++i)
        same = same && shows[static_cast<std::size_t>(dots.indices[i] & 15) * 256 + seen.canvas[i]];
    fuzz::require(same, "the last picture seen is the last screen");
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
