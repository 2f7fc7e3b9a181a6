// The formats of a recording side by side: each file, read back by its own
// decoder, shows the same pictures for the same time.

#include "platform/record/record.hpp"

#include "demo/demo.hpp"
#include "platform/headless/headless.hpp"
#include "platform/host.hpp"
#include "record_playback.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ormit::platform {
namespace {

// What one format gave; it shares its index with its recorder in the test's other vector, so both
// vectors must grow together.
struct Recorded {
    std::string ending;
    playback::Playback playback;
    std::uintmax_t bytes = 0;
};

TEST(RecordFormatsTest, EveryFormatPlaysTheSameFramesForTheSameTime)
{
    // One cycle, every format recorded in the same run: every screen, at
    // 4:3, so that uneven row repeats and rectangles at odd places show.
    const std::string stem
        = (std::filesystem::temp_directory_path() / ("ormit-formats-" + std::to_string(::getpid()) + "-cycle"))
              .string();
    const RecordSettings settings { 1, RecordAspect::FourThree, RecordFrames::Screen };
    std::vector<Recorded> recorded;
    std::vector<std::unique_ptr<Recorder>> recorders;
    HeadlessFrontend frontend;
    // Unlimited pacing, and a single Return as the script, so the run needs nobody at the
    // keyboard.
    Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r') });
    for (const auto& [format, ending] : { std::pair { RecordFormat::Gif, ".gif" },
             std::pair { RecordFormat::Png, ".png" }, std::pair { RecordFormat::Webp, ".webp" } }) {
        // A format left out of this build has no entry in either vector.
        if (!can_record(format))
            continue;
        recorded.push_back(Recorded { ending, {}, 0 });
        // The host gets a reference, so each recorder sits on the heap and stays put when the
        // vector grows.
        recorders.push_back(std::make_unique<Recorder>(stem + ending, settings));
        host.watch(*recorders.back());
    }
    // With one format there is nothing to compare it with.
    if (recorded.size() < 2)
        GTEST_SKIP() << "this build writes fewer than two formats";
    Screen screen(host);
    demo::Demo demo(screen);
    EXPECT_EQ(demo.run(), 0);
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_TRUE(recorders[i]->failures().empty()) << recorded[i].ending;
        const std::string path = stem + recorded[i].ending;
        // Unread when no decoder is compiled in, hence the attribute.
        [[maybe_unused]] const RecordFormat format = *record_format_of(path);
#ifdef ORMIT_WITH_GIF
        if (format == RecordFormat::Gif)
            recorded[i].playback = playback::play_gif(path);
#endif
#ifdef ORMIT_WITH_PNG
        if (format == RecordFormat::Png)
            recorded[i].playback = playback::play_png(path);
#endif
#ifdef ORMIT_WITH_WEBP
        if (format == RecordFormat::Webp)
            recorded[i].playback = playback::play_webp(path);
#endif
        // The size has to be read before the file goes.
        recorded[i].bytes = std::filesystem::file_size(path);
        std::filesystem::remove(path);
    }
    const playback::Playback& first = recorded.front().playback;
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(first.height, 480);
    // Guards against recordings that agree because they are nearly empty; a failed open gives an
    // empty playback.
    EXPECT_GT(first.hashes.size(), 100U);
    // The first format is compared with itself too, so that its size is printed with the others.
    // Hashes leave out the picture's shape, so width and height are checked apart from them.
    for (const Recorded& other : recorded) {
        SCOPED_TRACE(other.ending);
        EXPECT_EQ(other.playback.width, first.width);
        EXPECT_EQ(other.playback.height, first.height);
        EXPECT_EQ(other.playback.delays_cs, first.delays_cs);
        EXPECT_EQ(other.playback.hashes, first.hashes);
        std::cout << other.ending << ": " << other.bytes << " bytes, " << other.playback.hashes.size() << " frames\n";
    }
}

} // namespace
} // namespace ormit::platform
