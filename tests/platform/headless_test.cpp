/*
 * Drives the display-less back end at two levels. The first tests build a Host over a
 * HeadlessFrontend in this process, feed it a fixed list of keys, and check what a Screen on that
 * host returns, shows and ends with. The large test starts the demo program as a child process,
 * then reads the shots and recordings it left in a temporary folder and builds from them the exact
 * standard error text it should have printed. The last test checks how the list of back ends
 * offers this one.
 */
#include "platform/headless/headless.hpp"

#include "platform/backend.hpp"
#include "platform/files.hpp"
#include "platform/host.hpp"
#include "platform/record/record.hpp"
#include "record_playback.hpp"
#include "screen/console.hpp"
#include "screen/error_report.hpp"
#include "support/fake_machine.hpp"
#include "support/processes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ormit::platform {
namespace {

namespace fs = std::filesystem;
using ormit::testing::end_status_of;

// With this pacing the emulated clock runs on without sleeping on the real one, so the tests take
// no longer than their work.
constexpr PaceSettings unlimited { Pacing::Unlimited, 1.0, {} };

TEST(HeadlessTest, StartsOnACleared80ColumnScreenAndClosesTheKeyboardWhenTheKeysRunOut)
{
    HeadlessFrontend frontend;
    Host host(frontend, unlimited, { char_key('a'), char_key('b') });
    Screen screen(host);
    EXPECT_EQ(screen.adapter_mode(), AdapterMode::Text80);
    EXPECT_EQ(screen.text_cursor(), (TextCursor { 1, 1 }));
    EXPECT_EQ(host.next_key(screen, {}, {}), char_key('a'));
    EXPECT_EQ(host.next_key(screen, {}, {}), char_key('b'));
    EXPECT_EQ(host.next_key(screen, {}, {}), std::nullopt);
    // Asked a second time, because a closed keyboard has to stay closed rather than report its end
    // once.
    EXPECT_EQ(host.next_key(screen, {}, {}), std::nullopt);
}

TEST(HeadlessTest, ALineEditorWaitingOnAClosedKeyboardEndsTheProgram)
{
    HeadlessFrontend frontend;
    // Key 8 is a backspace: it takes the c away and leaves "ab". No Return follows, so the editor
    // is still waiting when the keys run out.
    Host host(frontend, unlimited, { char_key('a'), char_key('b'), char_key('c'), char_key(8) });
    Screen screen(host);
    EXPECT_EQ(end_status_of([&] { input_line(screen, "Q", { .question_mark = true, .stay_on_line = true }); }), 0);
    // Six characters cover the prompt Q, the question mark and space added to it, the two letters
    // left, and the line end right after them, which shows that the c is gone.
    EXPECT_EQ(text_of(frame_of(screen, host.font()), host.font()).substr(0, 6), "Q? ab\n");
}

TEST(HeadlessTest, TheReportLineStaysOnStandardErrorOnceTheDisplayIsGivenBack)
{
    HeadlessFrontend frontend;
    Host host(frontend, unlimited);
    Screen screen(host);
    screen.set_screen_mode(1, 0);
    ::testing::internal::CaptureStderr();
    // The 5 in the expected line is the number of IllegalFunctionCall and the 12 is the position
    // passed here. An error ends with status 1, where a normal end gives 0.
    const auto status = end_status_of([&] { report_error(screen, ErrorNumber::IllegalFunctionCall, 12); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error 5  at pgm-ctr: 12 \n");
    EXPECT_EQ(status, 1);

    // A normal end writes nothing.
    Screen other(host);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(end_status_of([&] { other.end_program(); }), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Reads in binary so that image bytes arrive unchanged. A file that cannot be opened gives an
// empty string, which png_size turns into 0 by 0.
std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Width and height from a PNG's header.
std::pair<int, int> png_size(const fs::path& file)
{
    const std::string bytes = contents(file);
    if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0)
        return {};
    const auto number = [&](std::size_t at) {
        int value = 0;
        // The most significant byte comes first: 00 00 02 80 gives 2 << 8 | 0x80 = 640. Without
        // the unsigned cast, a byte of 0x80 or more could be extended with its sign and spoil the
        // value.
        for (std::size_t i = at; i < at + 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[i]);
        return value;
    };
    return { number(16), number(20) };
}

// The recording as its format's decoder plays it; nothing for a format this
// build cannot read back.
playback::Playback played(const std::string& path)
{
    // The path must end in a known recording format, since the optional is dereferenced unchecked.
    // An empty result has no hashes, so the caller's check for more than one frame fails.
    switch (*record_format_of(path)) {
#ifdef ORMIT_WITH_GIF
    case RecordFormat::Gif: return playback::play_gif(path);
#endif
#ifdef ORMIT_WITH_PNG
    case RecordFormat::Png: return playback::play_png(path);
#endif
#ifdef ORMIT_WITH_WEBP
    case RecordFormat::Webp: return playback::play_webp(path);
#endif
    default: break;
    }
    return {};
}

// The line that names a file written, up to its size.
std::string written(const std::string& kind, const std::string& path, int width, int height, const char* unit)
{
    // Ends without a line break: shots pass it inside the unit, while a recording still has its
    // frame count to add.
    return "ormit-demo: " + kind + " written to " + path + ", " + std::to_string(width) + " \u00D7 "
        + std::to_string(height) + " " + unit;
}

// The program run headless as the README shows it: standard error names
// every file written, one line each in the order written, with the size
// the file holds and a recording's frames as its decoder counts them;
// standard output stays empty, and a shot whose moment never comes gets no
// line.
TEST(HeadlessProgramTest, NamesEveryFileWrittenWithItsSizeOnStandardError)
{
    // The process number keeps test runs going on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("ormit-headless-said-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto at = [&](const std::string& name) { return (folder / name).string(); };
    const std::string png = can_write_png() ? ".png" : ".txt";
    struct Case {
        // Holds a backslash and an r, not a carriage return; the program itself interprets the
        // pair.
        std::string keys;
        // "MOMENT:NAME", in the order they are written.
        std::vector<std::string> shots;
        int text_columns; // of the screen the text shots are taken of
        std::vector<std::string> options;
        std::string recording; // the ending; empty: none
    };
    const Case cases[] = {
        // The text screen: 80 columns, 640 dots across.
        { "N\\r", { "end:rows.txt", "end:end" + png }, 80, {}, "" },
        { "\\r", { "1:still" + png }, 40, {}, ".gif" },
        { "\\r", { "1:still" + png }, 40, { "--shot-aspect=4:3", "--record-aspect=4:3" }, ".png" },
        { "\\r", { "end:end.txt" }, 40, { "--record-start=still" }, ".webp" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys + " " + c.recording);
        const std::string recording = at("cycle" + c.recording);
        // Skips a format this build cannot write. The test for an empty ending comes first because
        // such a path has no format to dereference.
        if (!c.recording.empty() && !can_record(*record_format_of(recording)))
            continue;
        std::vector<std::string> arguments { ORMIT_DEMO_PROGRAM, "--display=headless", "--keys=" + c.keys,
            "--shot=400:" + at("never.txt") };
        // Puts the folder between moment and name: "1:still.png" becomes "--shot=1:" followed by
        // the full path of still.png.
        for (const std::string& shot : c.shots)
            arguments.push_back("--shot=" + shot.substr(0, shot.find(':') + 1) + at(shot.substr(shot.find(':') + 1)));
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        if (!c.recording.empty())
            arguments.push_back("--record=" + recording);
        ormit::testing::Child child;
        child.output_path = at("said.out");
        child.error_path = at("said.err");
        const pid_t pid = ormit::testing::start_child(arguments, child);
        const std::optional<int> status = ormit::testing::wait_for(pid, std::chrono::seconds(60));
        // A child still running after a minute is stopped so that it does not outlive the test;
        // the empty status then fails the comparison with 0.
        if (!status)
            ormit::testing::stop(pid);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(contents(at("said.out")), "");

        std::string expected;
        for (const std::string& shot : c.shots) {
            const std::string path = at(shot.substr(shot.find(':') + 1));
            if (path.ends_with(".png")) {
                const auto [width, height] = png_size(path);
                expected += written("shot", path, width, height, "pixels\n");
            } else {
                const std::string text = contents(path);
                EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25) << path;
                expected += written("shot", path, c.text_columns, 25, "characters\n");
            }
        }
        if (!c.recording.empty()) {
            const playback::Playback playback = played(recording);
            ASSERT_GT(playback.hashes.size(), 1U);
            expected += written("recording", recording, playback.width, playback.height, "pixels") + ", "
                + std::to_string(playback.hashes.size()) + " frames\n";
        }
        EXPECT_EQ(contents(at("said.err")), expected);
        EXPECT_FALSE(fs::exists(at("never.txt")));
        // Empties the folder between cases. Several use the same name, such as "still", and an old
        // file could otherwise pass for one that this case failed to write.
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove(entry.path());
    }
    fs::remove_all(folder);
}

TEST(BackendListTest, HeadlessIsListedLastAndNeverChosenByItself)
{
    const auto all = backends();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back()->name, "headless");
    // Reporting itself unavailable keeps it from being picked automatically, yet asking for it by
    // name still finds the same object.
    EXPECT_FALSE(all.back()->available_here());
    EXPECT_EQ(all.back()->default_pacing, Pacing::Unlimited);
    EXPECT_EQ(backend_named("headless"), all.back());
    EXPECT_EQ(backend_named("nothing"), nullptr);
    EXPECT_NE(all.back()->make({}), nullptr);
}

} // namespace
} // namespace ormit::platform
