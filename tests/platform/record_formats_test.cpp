// The formats of a recording side by side: each file, read back by its own
// decoder, shows the same pictures for the same time.

#include "platform/record/record.hpp"

#include "demo/demo.hpp"
#include "platform/headless/headless.hpp"
#include "platform/host.hpp"
#include "record_playback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace ormit::platform {
namespace {

// One entry for each format the build can record; entry i belongs to recorders[i], since both
// vectors grow in the same pass of the loop.
struct Recorded {
    std::string ending;
    playback::Playback playback;
    std::uintmax_t bytes = 0;
};

// The format is passed in because a temporary's name does not end in the format's ending. A format
// whose decoder is not built in falls through to the failure and yields an empty playback, so the
// test fails but goes on.
playback::Playback play(const std::string& path, [[maybe_unused]] RecordFormat format)
{
#ifdef ORMIT_WITH_GIF
    if (format == RecordFormat::Gif)
        return playback::play_gif(path);
#endif
#ifdef ORMIT_WITH_PNG
    if (format == RecordFormat::Png)
        return playback::play_png(path);
#endif
#ifdef ORMIT_WITH_WEBP
    if (format == RecordFormat::Webp)
        return playback::play_webp(path);
#endif
    ADD_FAILURE() << "no decoder for " << path;
    return {};
}

// Plays the temporary of a recording, as a killed run would leave it, at
// every present_step-th present.
class TemporaryPlayer final : public Watcher {
public:
    // Decoding the whole file at each present would repeat most of the work; this way presents
    // 150, 300, 450 and so on are looked at.
    static constexpr int present_step = 150;
    TemporaryPlayer(std::string temporary, RecordFormat format)
        : m_temporary(std::move(temporary))
        , m_format(format)
    {
    }
    void presented(const Frame&, EmulatedUs) override
    {
        // With an error code, file_size does not throw for a file that is not there but returns
        // the largest value of its type. That value is greater than 0, so the size alone proves
        // nothing and the code is tested after it.
        std::error_code missing;
        // The count stands first in the condition, so it goes up at every present, whether or not
        // a file is there to play.
        if (++m_presents % present_step == 0 && std::filesystem::file_size(m_temporary, missing) > 0 && !missing)
            plays.push_back(play(m_temporary, m_format));
    }
    std::vector<playback::Playback> plays;

private:
    std::string m_temporary;
    RecordFormat m_format;
    int m_presents = 0;
};

TEST(RecordFormatsTest, ANamesEndingChoosesTheFormatInEitherCase)
{
    for (const RecordFormatEntry& entry : record_formats()) {
        std::string upper(entry.ending);
        // toupper is undefined for negative values other than EOF, hence the way through unsigned
        // char.
        std::transform(upper.begin(), upper.end(), upper.begin(),
            [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        EXPECT_EQ(record_format_of("cycle" + std::string(entry.ending)), entry.format) << entry.ending;
        EXPECT_EQ(record_format_of("dir/Cycle" + upper), entry.format) << upper;
        // Hidden files with nothing before the ending.
        EXPECT_EQ(record_format_of(entry.ending), std::nullopt) << entry.ending;
        EXPECT_EQ(record_format_of("dir/" + upper), std::nullopt) << upper;
        // With the slash at the end the path names a folder, so the ending before it does not
        // count.
        EXPECT_EQ(record_format_of("cycle" + std::string(entry.ending) + "/"), std::nullopt) << entry.ending;
        EXPECT_STRNE(record_format_name(entry.format), "");
    }
    EXPECT_EQ(record_format_of("cycle.jpg"), std::nullopt);
}

TEST(RecordFormatsTest, EveryFormatPlaysTheSameFramesForTheSameTime)
{
    // One cycle, every format recorded in the same run: every screen, at
    // 4:3, so that uneven row repeats and rectangles at odd places show.
    const std::string stem
        = (std::filesystem::temp_directory_path() / ("ormit-formats-" + std::to_string(::getpid()) + "-cycle"))
              .string();
    // Scale 1 at 4:3 makes the 640 by 480 picture checked below: 200 dot rows over 480 picture
    // rows, 2.4 each, so some rows are shown three times and others twice.
    const RecordSettings settings { 1, RecordAspect::FourThree, RecordFrames::Screen };
    std::vector<Recorded> recorded;
    // The host is given a reference to each recorder, so each one lives on the heap, where it
    // keeps its address while the vector grows. Declared before the host, they also outlive it.
    std::vector<std::unique_ptr<Recorder>> recorders;
    HeadlessFrontend frontend;
    Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r') });
    for (const auto& [format, ending] : { std::pair { RecordFormat::Gif, ".gif" },
             std::pair { RecordFormat::Png, ".png" }, std::pair { RecordFormat::Webp, ".webp" } }) {
        if (!can_record(format))
            continue;
        recorded.push_back(Recorded { ending, {}, 0 });
        recorders.push_back(std::make_unique<Recorder>(stem + ending, settings));
        host.watch(*recorders.back());
    }
    // A single format would only be compared with itself.
    if (recorded.size() < 2)
        GTEST_SKIP() << "this build writes fewer than two formats";
    Screen screen(host);
    demo::Demo demo(screen);
    EXPECT_EQ(demo.run(), 0);
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_TRUE(recorders[i]->failures().empty()) << recorded[i].ending;
        const std::string path = stem + recorded[i].ending;
        // The dereference holds because the path ends in one of the three endings listed above,
        // which the test before this one checks.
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
        // The size has to be read before the file is removed.
        recorded[i].bytes = std::filesystem::file_size(path);
        std::filesystem::remove(path);
    }
    const playback::Playback& first = recorded.front().playback;
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(first.height, 480);
    // Two playbacks that both came out empty would be equal too; the frame count rules that out.
    EXPECT_GT(first.hashes.size(), 100U);
    for (const Recorded& other : recorded) {
        SCOPED_TRACE(other.ending);
        EXPECT_EQ(other.playback.width, first.width);
        EXPECT_EQ(other.playback.height, first.height);
        // GIF and PNG delays are read in hundredths of a second and WebP's milliseconds are
        // divided by 10, so the lists can be compared number by number.
        EXPECT_EQ(other.playback.delays_cs, first.delays_cs);
        EXPECT_EQ(other.playback.hashes, first.hashes);
        std::cout << other.ending << ": " << other.bytes << " bytes, " << other.playback.hashes.size() << " frames\n";
    }
}

} // namespace
} // namespace ormit::platform

namespace ormit::platform {
namespace {

// What a run killed at any moment leaves, renamed, is the recording so far:
// after each frame its header holds the sizes and the number of frames, it
// ends as a finished file does, and its colours are the ones the frames use.
TEST(RecordFormatsTest, TheTemporaryPlaysTheFramesSoFarAtEveryMoment)
{
    if (!can_record(RecordFormat::Gif) && !can_record(RecordFormat::Png) && !can_record(RecordFormat::Webp))
        GTEST_SKIP() << "this build records nothing";
    for (const auto& [format, ending] : { std::pair { RecordFormat::Gif, ".gif" },
             std::pair { RecordFormat::Png, ".png" }, std::pair { RecordFormat::Webp, ".webp" } }) {
        if (!can_record(format))
            continue;
        SCOPED_TRACE(ending);
        const std::string path = (std::filesystem::temp_directory_path()
            / ("ormit-formats-" + std::to_string(::getpid()) + "-so-far" + ending))
                                     .string();
        HeadlessFrontend frontend;
        Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r') });
        Recorder recorder(path);
        // The name has to be the one the recorder writes to before it renames the file: the path,
        // .tmp and the process number. With another name the player finds nothing and the count of
        // plays below fails.
        TemporaryPlayer player(path + ".tmp" + std::to_string(::getpid()), format);
        host.watch(recorder);
        host.watch(player);
        Screen screen(host);
        demo::Demo demo(screen);
        EXPECT_EQ(demo.run(), 0);
        EXPECT_TRUE(recorder.failures().empty());
        const playback::Playback whole = play(path, format);
        std::filesystem::remove(path);
        // Six plays at least, which takes 900 presents or more at one play in 150.
        ASSERT_GT(player.plays.size(), 5U);
        std::size_t frames_before = 0;
        for (const playback::Playback& so_far : player.plays) {
            const std::size_t frames = so_far.hashes.size();
            // A later temporary may repeat the frames of an earlier one but never holds fewer, and
            // even the first one played has a frame.
            ASSERT_GE(frames, std::max<std::size_t>(frames_before, 1));
            // This has to stop the test: the std::equal calls below take no end for the finished
            // recording and would read past it if the temporary had more frames.
            ASSERT_LE(frames, whole.hashes.size());
            EXPECT_EQ(so_far.width, whole.width);
            EXPECT_EQ(so_far.height, whole.height);
            EXPECT_TRUE(std::equal(so_far.hashes.begin(), so_far.hashes.end(), whole.hashes.begin()))
                << "the first " << frames << " frames differ from the finished recording's";
            // The last delay of each temporary is compared as well, so a frame may stand in the
            // file only once its time is settled.
            EXPECT_TRUE(std::equal(so_far.delays_cs.begin(), so_far.delays_cs.end(), whole.delays_cs.begin()));
            frames_before = frames;
        }
        // The last temporary played is still short of the finished recording; otherwise the plays
        // would not show a run cut off midway.
        EXPECT_LT(frames_before, whole.hashes.size());
    }
}

} // namespace
} // namespace ormit::platform
