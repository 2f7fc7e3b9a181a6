#include "platform/record/record.hpp"

#include "app/key_script.hpp"
#include "demo/demo.hpp"
#include "platform/font.hpp"
#include "platform/headless/headless.hpp"
#include "platform/host.hpp"
#include "support/fake_machine.hpp"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

namespace ormit::platform {
namespace {

std::string temporary_path(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("ormit-record-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// A recording played back: the whole picture after each frame, and its delay.
struct Playback {
    int width = 0;
    int height = 0;
    std::vector<std::vector<Rgb>> frames;
    std::vector<int> delays_cs;
    int total_cs() const { return std::accumulate(delays_cs.begin(), delays_cs.end(), 0); }
};

Playback play(const std::string& path)
{
    Playback out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    std::vector<Rgb> canvas(static_cast<std::size_t>(out.width * out.height));
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& desc = image.ImageDesc;
        const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const GifColorType c = colours->Colors[image.RasterBits[y * desc.Width + x]];
                canvas[static_cast<std::size_t>((desc.Top + y) * out.width + desc.Left + x)]
                    = Rgb { c.Red, c.Green, c.Blue };
            }
        }
        GraphicsControlBlock control {};
        DGifSavedExtensionToGCB(gif, i, &control);
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
        out.frames.push_back(canvas);
        out.delays_cs.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &error);
    return out;
}

// The colour of each pixel of a picture, enlarged scale_x by scale_y.
std::vector<Rgb> colours_of(const Picture& picture, int scale_x, int scale_y)
{
    std::vector<Rgb> out;
    for (int y = 0; y < picture.height * scale_y; ++y) {
        for (int x = 0; x < picture.width * scale_x; ++x)
            out.push_back(
                picture
                    .palette[picture.indices[static_cast<std::size_t>((y / scale_y) * picture.width + x / scale_x)]]);
    }
    return out;
}

// Screens told apart by the colour of their first pixel.
struct Moment {
    int at_ms = 0;
    ColourIndex screen = 0;
    bool awaits_key = false;
};
struct ExpectedFrame {
    ColourIndex screen = 0;
    int delay_cs = 0;
    friend bool operator==(const ExpectedFrame&, const ExpectedFrame&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ExpectedFrame& f)
    {
        return out << "{screen " << int { f.screen } << ", " << f.delay_cs << " cs}";
    }
};
struct TimelineCase {
    const char* what;
    std::vector<Moment> moments;
    int end_ms;
    std::vector<ExpectedFrame> frames;
};

TEST(GifRecorderTest, GivesEachScreenItsTimeOnTheEmulatedClock)
{
    const std::vector<TimelineCase> cases {
        { "a repeated screen only lengthens its frame", { { 0, 1 }, { 100, 1 }, { 300, 2 } }, 500,
            { { 1, 30 }, { 2, 20 } } },
        { "screens shorter than 2/100 s give way to the next", { { 0, 1 }, { 5, 2 }, { 10, 3 } }, 1000,
            { { 3, 100 } } },
        { "frames at 60 a second: every other one is dropped, the time is kept",
            { { 0, 1 }, { 15, 2 }, { 33, 3 }, { 50, 0 } }, 67, { { 1, 2 }, { 3, 3 }, { 0, 2 } } },
        { "a screen waiting for a key is held 1.5 s", { { 0, 1, true }, { 1, 2 } }, 1001, { { 1, 150 }, { 2, 100 } } },
        { "a long wait for a key is not held longer", { { 0, 1, true }, { 3000, 2 } }, 3100,
            { { 1, 300 }, { 2, 10 } } },
        { "the screen the program ends on lasts 2/100 s at least", { { 0, 1 }, { 500, 2 } }, 500,
            { { 1, 50 }, { 2, 2 } } },
    };
    for (const TimelineCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temporary_path("timeline.gif");
        testing::FakeMachine fake;
        Screen screen(fake);
        screen.set_screen_mode(1, 0);
        FrameBuilder builder(cp866_font());
        {
            GifRecorder recorder(path, 1);
            for (const Moment& moment : c.moments) {
                screen.plot_pixel(0, 0, moment.screen);
                const auto at = static_cast<EmulatedUs>(moment.at_ms) * 1000;
                const Frame& frame = builder.update(screen);
                recorder.presented(frame, at);
                if (moment.awaits_key)
                    recorder.key_awaited(frame, at);
            }
            recorder.program_ends(builder.update(screen), static_cast<EmulatedUs>(c.end_ms) * 1000);
            recorder.finish();
            EXPECT_TRUE(recorder.failures().empty());
        }
        const Playback playback = play(path);
        std::vector<ExpectedFrame> frames;
        for (std::size_t i = 0; i < playback.frames.size(); ++i) {
            const Rgb first = playback.frames[i][0];
            ColourIndex shown = 0;
            while (shown < 3 && adapter_palette[static_cast<std::size_t>(screen.shown_colour(shown))] != first)
                ++shown;
            frames.push_back(ExpectedFrame { shown, playback.delays_cs[i] });
        }
        EXPECT_EQ(frames, c.frames);
        std::filesystem::remove(path);
    }
}

TEST(GifRecorderTest, ReportsAFileThatCannotBeWritten)
{
    testing::FakeMachine fake;
    Screen screen(fake);
    FrameBuilder frames(cp866_font());
    GifRecorder recorder("/nonexistent-folder/x.gif", 1);
    recorder.presented(frames.update(screen), 0);
    recorder.program_ends(frames.update(screen), 1000);
    recorder.finish();
    ASSERT_EQ(recorder.failures().size(), 1U);
    EXPECT_NE(recorder.failures()[0].find("/nonexistent-folder/x.gif"), std::string::npos);
}

// What a run showed, for comparing the recording with it.
class RunLog final : public Watcher {
public:
    void presented(const Frame& frame, EmulatedUs) override
    {
        Picture picture = frame.dots;
        if (m_last.indices.empty() || picture.indices != m_last.indices || picture.palette != m_last.palette)
            ++distinct_screens;
        m_last = std::move(picture);
    }
    void key_awaited(const Frame& frame, EmulatedUs) override
    {
        if (key_waits++ == 0)
            first_prompt = frame.dots;
    }
    void pause_begins(const Frame& frame, long pause, EmulatedUs at) override
    {
        ++pauses;
        if (pause == 1) {
            still = frame.dots;
            still_us = at;
            key_waits_before_still = key_waits;
        }
    }
    void program_ends(const Frame& frame, EmulatedUs at) override
    {
        last = frame.dots;
        end_us = at;
    }

    int distinct_screens = 0;
    EmulatedUs key_waits = 0;
    EmulatedUs key_waits_before_still = 0;
    long pauses = 0;
    Picture first_prompt;
    Picture still;
    EmulatedUs still_us = 0;
    Picture last;
    EmulatedUs end_us = 0;

private:
    Picture m_last;
};

TEST(GifRecorderTest, RecordsOneCycleAsItWasShown)
{
    // Return alone at the first prompt; the keyboard closes at the next one.
    // At scale 2 the 80-column text screen's dots are 1 x 2 pixels and the
    // picture's 2 x 2, so both compare exactly.
    const std::string path = temporary_path("cycle.gif");
    HeadlessFrontend frontend;
    Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r') });
    RunLog log;
    GifRecorder recorder(path, 2);
    host.watch(log);
    host.watch(recorder);
    Screen screen(host);
    demo::Demo demo(screen);
    EXPECT_EQ(demo.run(), 0);
    ASSERT_TRUE(recorder.failures().empty()) << recorder.failures()[0];

    const Playback playback = play(path);
    EXPECT_EQ(playback.width, 640);
    EXPECT_EQ(playback.height, 400);
    ASSERT_FALSE(playback.frames.empty());
    // Every pause shows a new frame of the animation; nothing is shown twice.
    EXPECT_GE(static_cast<long>(playback.frames.size()), log.pauses);
    EXPECT_LE(static_cast<int>(playback.frames.size()), log.distinct_screens);
    for (const int delay : playback.delays_cs)
        EXPECT_GE(delay, 2);
    // The emulated time, plus the holds of the prompts that scripted keys
    // answered at once; the last frame may add its 2/100 s.
    const auto held_cs = static_cast<int>(log.key_waits * key_wait_hold_us / 10000);
    const auto emulated_cs = static_cast<int>((log.end_us + 5000) / 10000);
    EXPECT_GE(playback.total_cs(), emulated_cs + held_cs);
    EXPECT_LE(playback.total_cs(), emulated_cs + held_cs + 2);

    EXPECT_EQ(playback.frames.front(), colours_of(log.first_prompt, 1, 2));
    EXPECT_EQ(playback.frames.back(), colours_of(log.last, 2, 2));
    // The still picture is on show at the moment its pause begins.
    ASSERT_GT(log.pauses, 0);
    const auto at_cs = static_cast<int>((log.still_us + log.key_waits_before_still * key_wait_hold_us + 5000) / 10000);
    std::size_t frame = 0;
    for (int start = 0; frame < playback.frames.size(); ++frame) {
        start += playback.delays_cs[frame];
        if (start > at_cs)
            break;
    }
    ASSERT_LT(frame, playback.frames.size());
    EXPECT_EQ(playback.frames[frame], colours_of(log.still, 2, 2));
    std::filesystem::remove(path);
}

TEST(RecordedPictureTest, NarrowsTheEightyColumnTextScreenLettingInkWin)
{
    // At scale 1 a pixel covers two dots; it takes the dot that is not the
    // cell's background whenever one of them is not.
    testing::FakeMachine fake(StartupDisplay { AdapterMode::Text80, {} });
    Screen screen(fake);
    const std::string text = "Demo program. Return or No? |!il";
    for (std::size_t i = 0; i < text.size(); ++i)
        screen.set_cell(10, static_cast<int>(i) + 1, TextCell { static_cast<std::uint8_t>(text[i]), 0x1E });
    const Frame frame = frame_of(screen, cp866_font());
    const Picture& dots = frame.dots;
    const Picture recorded = recorded_picture(frame, 1);
    ASSERT_EQ(recorded.width, 320);
    ASSERT_EQ(recorded.height, 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const std::uint8_t background = y / 8 == 9 && x / 4 < static_cast<int>(text.size()) ? 1 : 0;
            const std::uint8_t left = dots.indices[static_cast<std::size_t>(y * 640 + 2 * x)];
            const std::uint8_t right = dots.indices[static_cast<std::size_t>(y * 640 + 2 * x + 1)];
            const std::uint8_t expected = left != background ? left : right;
            ASSERT_EQ(recorded.indices[static_cast<std::size_t>(y * 320 + x)], expected) << "at " << x << "," << y;
        }
    }
}

} // namespace
} // namespace ormit::platform
