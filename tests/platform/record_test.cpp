/*
 * Checks recordings by playing them back and comparing them with what was shown. Some tests drive
 * a Recorder by hand, with frames from a FrameBuilder and times of their own; others run the whole
 * demo under a Host. In most of the demo runs a RunLog watches beside the recorder and hashes each
 * screen through recorded_colours, so that its hashes can be looked up among those of the
 * playback. This works only while both sides use scale 1 and the same aspect. Tests that write a
 * file use the first format the build has and are skipped when there is none.
 */
#include "platform/record/record.hpp"

#include "demo/demo.hpp"
#include "platform/font.hpp"
#include "platform/headless/headless.hpp"
#include "platform/host.hpp"
#include "platform/shots.hpp"
#include "record_playback.hpp"
#include "support/fake_machine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ormit::platform {
namespace {

using playback::Keep;
using playback::Playback;

// The process number keeps test runs at the same time from writing to each other's files.
std::string temporary_path(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("ormit-record-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// The first format this build writes, as a file ending; none: empty.
std::string any_ending()
{
    for (const auto& [format, ending] : { std::pair { RecordFormat::Gif, ".gif" },
             std::pair { RecordFormat::Png, ".png" }, std::pair { RecordFormat::Webp, ".webp" } }) {
        if (can_record(format))
            return ending;
    }
    return {};
}

Playback play(const std::string& path, [[maybe_unused]] Keep keep = Keep::Hashes)
{
    // The path has to end in a known ending, or there is nothing to dereference. A format whose
    // decoder is not built in breaks out of the switch and is reported below it.
    switch (*record_format_of(path)) {
    case RecordFormat::Gif:
#ifdef ORMIT_WITH_GIF
        return playback::play_gif(path, keep);
#else
        break;
#endif
    case RecordFormat::Png:
#ifdef ORMIT_WITH_PNG
        return playback::play_png(path, keep);
#else
        break;
#endif
    case RecordFormat::Webp:
#ifdef ORMIT_WITH_WEBP
        return playback::play_webp(path, keep);
#else
        break;
#endif
    case RecordFormat::Webm: break; // decoded by ffmpeg, in the program's tests
    }
    ADD_FAILURE() << "no decoder for " << path;
    return {};
}

// Compares by colour and not by index, since a file may number its palette differently from the
// picture it was made from.
std::vector<Rgb> colours_of(const Picture& picture)
{
    std::vector<Rgb> out;
    out.reserve(picture.indices.size());
    for (const std::uint8_t index : picture.indices)
        out.push_back(picture.palette[index]);
    return out;
}

// The recording's picture of a frame, the cursor drawn when asked.
std::vector<Rgb> recorded_colours(const Frame& frame, bool with_cursor, RecordAspect aspect = RecordAspect::Square)
{
    if (!with_cursor || !frame.cursor.shown)
        return colours_of(recorded_picture(frame, 1, aspect));
    // The cursor is drawn on a copy whose dots already hold adapter colour numbers, so that any of
    // the 16 colours can be drawn, even one the screen's own few dot values do not lead to.
    Frame drawn = frame;
    for (std::uint8_t& index : drawn.dots.indices)
        index = frame.colour_numbers[index];
    drawn.colour_numbers.resize(16);
    // The table becomes the identity so that the lookup in recorded_picture changes nothing more:
    // a dot of value 1 that stood for colour 6 is now 6, and entry 6 is 6.
    for (std::uint8_t colour = 0; colour < 16; ++colour)
        drawn.colour_numbers[colour] = colour;
    draw_cursor(drawn.dots, frame.cursor);
    return colours_of(recorded_picture(drawn, 1, aspect));
}

// Screens told apart by the colour of their first pixel.
struct Moment {
    int at_ms = 0;
    // The colour of the pixel at the top left, 0 to 3; the rest of the screen stays the same in
    // every case.
    ColourIndex screen = 0;
    // The program asks for a key on this screen at the same moment as it is presented.
    bool awaits_key = false;
};
struct ExpectedFrame {
    ColourIndex screen = 0;
    int delay_cs = 0;
    friend bool operator==(const ExpectedFrame&, const ExpectedFrame&) = default;
    // Lets a failed comparison print the frames in words; the conversion to int makes the screen
    // come out as a number.
    friend std::ostream& operator<<(std::ostream& out, const ExpectedFrame& f)
    {
        return out << "{screen " << int { f.screen } << ", " << f.delay_cs << " cs}";
    }
};
struct TimelineCase {
    const char* what;
    std::vector<Moment> moments;
    // When the program ends, which closes the last frame.
    int end_ms;
    std::vector<ExpectedFrame> frames;
};

// Each case presents screens at given times, ends the program, and reads back which screen each
// frame shows and for how long.
TEST(RecorderTest, GivesEachScreenItsTimeOnTheEmulatedClock)
{
    if (any_ending().empty())
        GTEST_SKIP() << "this build records nothing";
    // The expected delays follow from starts rounded to whole hundredths. At 60 a second the
    // starts 0, 15, 33 and 50 ms and the end at 67 ms become 0, 2, 3, 5 and 7. Screen 2 would last
    // 1, too short, so screen 3 takes over its start: 5 - 2 = 3. In the long case 700 s are 70,000
    // hundredths, split into 65,535 and 4,465, and the 10 ms of the last screen are raised to 2.
    const std::vector<TimelineCase> cases {
        { "a repeated screen only lengthens its frame", { { 0, 1 }, { 100, 1 }, { 300, 2 } }, 500,
            { { 1, 30 }, { 2, 20 } } },
        { "screens shorter than 2/100 s give way to the next", { { 0, 1 }, { 5, 2 }, { 10, 3 } }, 1000,
            { { 3, 100 } } },
        { "a screen back within 2/100 s joins the frame before", { { 0, 1 }, { 100, 2 }, { 105, 1 } }, 300,
            { { 1, 30 } } },
        { "screens that come back later are frames of their own", { { 0, 1 }, { 100, 2 }, { 200, 1 } }, 300,
            { { 1, 10 }, { 2, 10 }, { 1, 10 } } },
        { "frames at 60 a second: every other one is dropped, the time is kept",
            { { 0, 1 }, { 15, 2 }, { 33, 3 }, { 50, 0 } }, 67, { { 1, 2 }, { 3, 3 }, { 0, 2 } } },
        { "a screen waiting for a key is held 1.5 s", { { 0, 1, true }, { 1, 2 } }, 1001, { { 1, 150 }, { 2, 100 } } },
        { "a long wait for a key is not held longer", { { 0, 1, true }, { 3000, 2 } }, 3100,
            { { 1, 300 }, { 2, 10 } } },
        { "the screen the program ends on lasts 2/100 s at least", { { 0, 1 }, { 500, 2 } }, 500,
            { { 1, 50 }, { 2, 2 } } },
        { "a frame longer than 655.35 s is split", { { 0, 1 }, { 700'000, 2 } }, 700'010,
            { { 1, 65535 }, { 1, 4465 }, { 2, 2 } } },
    };
    for (const TimelineCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temporary_path("timeline" + any_ending());
        testing::FakeMachine fake;
        Screen screen(fake);
        // A graphics screen with four colours, which plot_pixel can set one dot at a time.
        screen.set_screen_mode(1, 0);
        FrameBuilder builder(cp866_font());
        std::vector<WrittenFile> written;
        {
            Recorder recorder(path);
            for (const Moment& moment : c.moments) {
                screen.plot_pixel(0, 0, moment.screen);
                const auto at = static_cast<EmulatedUs>(moment.at_ms) * 1000;
                const Frame& frame = builder.update(screen);
                recorder.presented(frame, at);
                // The key is awaited on the very frame just presented and at the same time, so any
                // hold is added to that frame.
                if (moment.awaits_key)
                    recorder.key_awaited(frame, at);
            }
            recorder.program_ends(builder.update(screen), static_cast<EmulatedUs>(c.end_ms) * 1000);
            recorder.finish();
            EXPECT_TRUE(recorder.failures().empty());
            written = recorder.files_written();
        }
        const Playback playback = play(path, Keep::Pictures);
        // The frames it names are the frames a viewer gets, split and joined.
        EXPECT_EQ(written,
            (std::vector<WrittenFile> { { WrittenFile::Kind::Recording, path, 640, 400, WrittenFile::Unit::Pixels,
                static_cast<long>(playback.delays_cs.size()) } }));
        std::vector<ExpectedFrame> frames;
        for (std::size_t i = 0; i < playback.frames.size(); ++i) {
            // The scale makes a dot several pixels large, but the first pixel always belongs to
            // the dot at the top left.
            const Rgb first = playback.frames[i][0];
            ColourIndex shown = 0;
            // Looks for the screen's colour that has this RGB. Only 0 to 2 are tested, so 3 is the
            // answer when none of them matches.
            while (shown < 3 && adapter_palette[static_cast<std::size_t>(screen.shown_colour(shown))] != first)
                ++shown;
            frames.push_back(ExpectedFrame { shown, playback.delays_cs[i] });
        }
        EXPECT_EQ(frames, c.frames);
        std::filesystem::remove(path);
    }
}

// The text screen's cursor, and the inverted cell that marks a prompt on
// the graphics screen, both blink while a prompt is held, the last one of a
// run too.
TEST(RecorderTest, TheCursorBlinksOnAHeldPromptFromTheMomentItAppears)
{
    if (any_ending().empty())
        GTEST_SKIP() << "this build records nothing";
    for (const bool graphics : { false, true }) {
        SCOPED_TRACE(graphics ? "graphics screen" : "text screen");
        testing::FakeMachine fake(StartupDisplay { AdapterMode::Text80, {} });
        Screen screen(fake);
        if (graphics) {
            screen.set_screen_mode(1, 0);
            screen.set_colours(0, 0, {});
        }
        screen.set_text_cursor(TextCursor { 3, 10 });
        // Switches the prompt's mark on or off. On the graphics screen both ways invert the cell,
        // as the second inversion brings back the first state.
        const auto mark = [&](bool on) {
            if (graphics) {
                screen.invert_cell(3, 10);
                screen.set_cell_marked(on);
            } else {
                screen.set_display_cursor_visible(on);
            }
        };
        FrameBuilder builder(cp866_font());
        const std::string path = temporary_path("cursor" + any_ending());
        {
            Recorder recorder(path);
            recorder.presented(builder.update(screen), 0);
            mark(true);
            const Frame& prompt = builder.update(screen);
            recorder.presented(prompt, 100'000);
            recorder.key_awaited(prompt, 100'000);
            mark(false);
            // The program ends at the very moment the prompt appears, so the time after the first
            // 10 hundredths comes from the hold and the last screen's minimum.
            recorder.program_ends(builder.update(screen), 100'000);
            recorder.finish();
            ASSERT_TRUE(recorder.failures().empty());
        }
        // The phases of 26.7 hundredths start at 10, 36.7, 63.4, 90.1, 116.8 and 143.5, rounded
        // 10, 37, 63, 90, 117 and 144, which gives 27, 26, 27, 27, 27. The hold ends at 10 + 150 =
        // 160 and the last screen adds its 2, so the last frame lasts 162 - 144 = 18.
        const Playback playback = play(path, Keep::Pictures);
        // Blank 10 cs; the cursor on 0.267 s, off, on ... for the 1.5 s held;
        // the end, without it, joins the last phase without it.
        EXPECT_EQ(playback.delays_cs, (std::vector<int> { 10, 27, 26, 27, 27, 27, 18 }));
        // A pixel of the cursor's underline, and of the inverted cell: brown
        // on the black graphics screen.
        const std::size_t under_cursor = std::size_t { (2 * 8 + 7) * 2 } * 640 + 9 * 8 + 3;
        // The 320-dot screen doubles the columns too: dot row 19 and dot column 75 are picture row
        // 38 and x 150.
        const std::size_t in_cell = std::size_t { (2 * 8 + 3) * 2 } * 640 + (9 * 8 + 3) * 2;
        std::vector<bool> shown;
        for (const std::vector<Rgb>& frame : playback.frames)
            shown.push_back(
                graphics ? frame[in_cell] == adapter_palette[6] : frame[under_cursor] == adapter_palette[7]);
        // Six phases and the end make only six changes, because the last phase and the end both
        // lack the cursor.
        EXPECT_EQ(shown, (std::vector<bool> { false, true, false, true, false, true, false }));
        std::filesystem::remove(path);
    }
}

// A file that cannot be opened must not stop the run: the calls go on without throwing and leave
// one failure, not one for each call. An unknown ending is refused earlier, by the constructor.
TEST(RecorderTest, ReportsAFileThatCannotBeWrittenOrAFormatItHasNot)
{
    if (any_ending().empty())
        GTEST_SKIP() << "this build records nothing";
    testing::FakeMachine fake;
    Screen screen(fake);
    FrameBuilder frames(cp866_font());
    Recorder recorder("/nonexistent-folder/x" + any_ending());
    recorder.presented(frames.update(screen), 0);
    recorder.program_ends(frames.update(screen), 1000);
    recorder.finish();
    ASSERT_EQ(recorder.failures().size(), 1U);
    // The message has to name the path, so that the user knows which recording failed.
    EXPECT_NE(recorder.failures()[0].find("/nonexistent-folder/x"), std::string::npos);
    EXPECT_TRUE(recorder.files_written().empty());
    EXPECT_THROW(Recorder("x.jpg"), PlatformError);
}

// What a run showed, as the recording's pictures: every screen presented
// (with and without the cursor), the screens at pauses and key waits.
class RunLog final : public Watcher {
public:
    explicit RunLog(RecordAspect aspect)
        : m_aspect(aspect)
    {
    }
    void presented(const Frame& frame, EmulatedUs) override
    {
        // Hashing a whole picture is slow, and a present that changes nothing would log the same
        // screen again; last then keeps its value and still describes what is shown.
        if (frame.picture_changed || frame.cursor_changed)
            shown_screen(frame);
        if (pauses == 0)
            before_animation.insert(last);
    }
    void key_awaited(const Frame& frame, EmulatedUs) override
    {
        // Only the first wait sets the prompt, with its cursor drawn, while the count goes up at
        // every wait.
        if (key_waits++ == 0)
            first_prompt = playback::hash_of(recorded_colours(frame, true, m_aspect));
        // A held prompt blinks, so a recording may show it both with the cursor and without.
        taken.insert(last);
        taken.insert(last_with_cursor);
    }
    void pause_begins(const Frame&, long pause, EmulatedUs at) override
    {
        ++pauses;
        taken.insert(last);
        pause_screens.push_back(last);
        // Pause 1 is the one at the still picture. The key waits up to then are kept because each
        // of them shifts the recording against the emulated clock.
        if (pause == 1) {
            still_us = at;
            key_waits_before_still = key_waits;
        }
    }
    void program_ends(const Frame& frame, EmulatedUs at) override
    {
        // The last screen is logged even when the frame reports no change, so last is sure to be
        // what the program ended on.
        shown_screen(frame);
        taken.insert(last);
        end_us = at;
    }

    // A screen with a cursor takes two entries, first without it and then with it;
    // expect_screens_in_order relies on the two being neighbours.
    std::vector<std::uint64_t> screens; // in the order shown
    std::set<std::uint64_t> before_animation;
    std::set<std::uint64_t> taken; // at pauses, key waits, the end
    std::vector<std::uint64_t> pause_screens;
    std::uint64_t first_prompt = 0;
    // The hash of the screen now shown, without its cursor. The pauses and key waits that follow
    // refer to it.
    std::uint64_t last = 0;
    // Equal to last when the cursor is not shown.
    std::uint64_t last_with_cursor = 0;
    // A count and not a time; it has the type of the clock so that its product with the hold time
    // is worked out in that type.
    EmulatedUs key_waits = 0;
    EmulatedUs key_waits_before_still = 0;
    long pauses = 0;
    EmulatedUs still_us = 0;
    EmulatedUs end_us = 0;

private:
    void shown_screen(const Frame& frame)
    {
        last = playback::hash_of(recorded_colours(frame, false, m_aspect));
        last_with_cursor = frame.cursor.shown ? playback::hash_of(recorded_colours(frame, true, m_aspect)) : last;
        screens.push_back(last);
        if (last_with_cursor != last)
            screens.push_back(last_with_cursor);
    }
    RecordAspect m_aspect;
};

struct CycleRun {
    Playback playback;
    RunLog log;
};

// Runs the demo once with a recorder and a log watching the same host and removes the file after
// playing it. The settings need scale 1, as the log hashes its pictures at that scale.
CycleRun record_cycle(const std::string& ending, RecordSettings settings)
{
    // Return alone at the first prompt; the keyboard closes at the next one.
    const std::string path = temporary_path("cycle" + ending);
    HeadlessFrontend frontend;
    Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r') });
    // The log needs the recording's aspect, as repeated rows change the hash.
    CycleRun run { {}, RunLog(settings.aspect) };
    Recorder recorder(path, settings);
    host.watch(run.log);
    host.watch(recorder);
    Screen screen(host);
    demo::Demo demo(screen);
    EXPECT_EQ(demo.run(), 0);
    // The message after << is worked out only when the check fails, and then the list has an entry
    // to show.
    EXPECT_TRUE(recorder.failures().empty()) << recorder.failures()[0];
    run.playback = play(path);
    std::filesystem::remove(path);
    return run;
}

// Every frame a viewer sees is a screen that was shown, in the order shown:
// transparent pixels let through exactly what the frames below showed.
void expect_screens_in_order(const Playback& playback, const RunLog& log)
{
    // next is the place in the log of the screen last matched. For each frame the search goes
    // forward, passing over screens the recorder dropped, or back by a single step for a blink.
    // With the log A, A with cursor, and the frames A, A with cursor, A, A with cursor, it goes 0,
    // 1, 0, 1.
    std::size_t next = 0;
    for (std::size_t frame = 0; frame < playback.hashes.size(); ++frame) {
        // A blinking cursor goes back to the screen without it.
        next = next > 0 && playback.hashes[frame] == log.screens[next - 1] ? next - 1 : next;
        while (next < log.screens.size() && log.screens[next] != playback.hashes[frame])
            ++next;
        // Once a frame has no match the rest could not match either; the assertion leaves this
        // function, while the test that called it goes on.
        ASSERT_LT(next, log.screens.size()) << "frame " << frame << " shows no screen that was shown then";
    }
}

TEST(RecorderTest, RecordsEveryScreenOfOneCycleAsItWasShown)
{
    if (any_ending().empty())
        GTEST_SKIP() << "this build records nothing";
    const CycleRun run = record_cycle(any_ending(), RecordSettings { 1, RecordAspect::Square, RecordFrames::Screen });
    const Playback& playback = run.playback;
    const RunLog& log = run.log;
    EXPECT_EQ(playback.width, 640);
    EXPECT_EQ(playback.height, 400);
    ASSERT_FALSE(playback.hashes.empty());
    expect_screens_in_order(playback, log);
    for (const int delay : playback.delays_cs)
        EXPECT_GE(delay, 2);
    // No two frames in a row are the same picture.
    EXPECT_EQ(std::adjacent_find(playback.hashes.begin(), playback.hashes.end()), playback.hashes.end());
    // The emulated time, plus the holds of the prompts that scripted keys
    // answered at once; the last frame may add its 2/100 s.
    const auto held_cs = static_cast<int>(log.key_waits * key_wait_hold_us / 10000);
    // Adding half of 10,000 us rounds to the nearest hundredth: 1,234,567 us give 123 and
    // 1,235,000 give 124.
    const auto emulated_cs = static_cast<int>((log.end_us + 5000) / 10000);
    EXPECT_GE(playback.total_cs(), emulated_cs + held_cs);
    EXPECT_LE(playback.total_cs(), emulated_cs + held_cs + 2);
    EXPECT_EQ(playback.hashes.front(), log.first_prompt);
    EXPECT_EQ(playback.hashes.back(), log.last);

    // The still picture is on show at the moment its pause begins.
    ASSERT_GT(log.pauses, 0);
    // Scripted keys are answered at once, so the clock hardly moves during a wait while the
    // recording holds the screen. A moment in the run therefore lies later in the recording by the
    // holds of the waits before it.
    const auto at_cs = static_cast<int>((log.still_us + log.key_waits_before_still * key_wait_hold_us + 5000) / 10000);
    std::size_t frame = 0;
    // After the addition start is the time at which the frame ends, so the loop stops at the first
    // frame still on show after at_cs. With delays 150, 20 and 30 and a moment at 150, the first
    // frame is just over and the second is found.
    for (int start = 0; frame < playback.hashes.size(); ++frame) {
        start += playback.delays_cs[frame];
        if (start > at_cs)
            break;
    }
    // When the recording is shorter than that moment, the loop runs to the end and there is no
    // frame to look at.
    ASSERT_LT(frame, playback.hashes.size());
    EXPECT_EQ(playback.hashes[frame], log.pause_screens.front());
}

TEST(RecorderTest, RecordsOneFrameForEachFrameOfTheAnimation)
{
    if (any_ending().empty())
        GTEST_SKIP() << "this build records nothing";
    // The frames setting is left at its default here, unlike in the test before, which asks for
    // every screen.
    const CycleRun run = record_cycle(any_ending(), RecordSettings { 1, RecordAspect::FourThree });
    const Playback& playback = run.playback;
    const RunLog& log = run.log;
    EXPECT_EQ(playback.height, 480);
    expect_screens_in_order(playback, log);
    // Once the animation runs, only the screens of its pauses (and of the
    // prompt and the end) are seen, each pause's screen once.
    const auto first_pause = std::find(playback.hashes.begin(), playback.hashes.end(), log.pause_screens.front());
    // Frames before the first pause are left out of the checks below, since the screens drawn on
    // the way there are not pauses.
    ASSERT_NE(first_pause, playback.hashes.end());
    for (auto frame = first_pause; frame != playback.hashes.end(); ++frame)
        EXPECT_TRUE(log.taken.count(*frame) == 1) << "frame " << frame - playback.hashes.begin();
    std::vector<std::uint64_t> pauses = log.pause_screens;
    // Only repeats in a row are taken out: two pauses on the same picture make one longer frame,
    // while a picture that comes back later is a frame again.
    pauses.erase(std::unique(pauses.begin(), pauses.end()), pauses.end());
    const std::vector<std::uint64_t> seen(first_pause, first_pause + static_cast<std::ptrdiff_t>(pauses.size()));
    EXPECT_EQ(seen, pauses);
    const auto held_cs = static_cast<int>(log.key_waits * key_wait_hold_us / 10000);
    // The total may differ from the emulated time plus the holds by 2 hundredths, the least time
    // of the last frame.
    EXPECT_LE(std::abs(playback.total_cs() - static_cast<int>((log.end_us + 5000) / 10000) - held_cs), 2);
}

TEST(RecorderTest, StartsAtTheStillPictureAndEndsWithTheAnimation)
{
    if (any_ending().empty())
        GTEST_SKIP() << "this build records nothing";
    const CycleRun run = record_cycle(
        any_ending(), RecordSettings { 1, RecordAspect::Square, RecordFrames::Frames, RecordStart::Still });
    std::vector<std::uint64_t> pauses = run.log.pause_screens;
    pauses.erase(std::unique(pauses.begin(), pauses.end()), pauses.end());
    EXPECT_EQ(run.playback.hashes.size(), pauses.size());

    // The lists are equal from end to end, so neither the prompt before the still picture nor the
    // screen after the animation is in the recording.
    EXPECT_EQ(run.playback.hashes, pauses);
}

TEST(RecordedPictureTest, KeepsEveryDotAndRepeatsWholeRows)
{
    // The 80-column text screen's dots one pixel across, the 320-dot
    // screens' two, times the scale; row y shows dot row y * 200 / height.
    testing::FakeMachine text_machine(StartupDisplay { AdapterMode::Text80, {} });
    Screen text(text_machine);
    const std::string line = "Demo program. Return or No? |!il";
    // Columns count from 1, the characters of the string from 0.
    for (std::size_t i = 0; i < line.size(); ++i)
        text.set_cell(10, static_cast<int>(i) + 1, TextCell { static_cast<std::uint8_t>(line[i]), 0x1E });
    testing::GraphicsFixture graphics;
    for (int x = 0; x < 320; x += 3)
        graphics.screen.plot_pixel(x, (x * 7) % 200, static_cast<ColourIndex>(1 + x % 3));
    const Frame frames[] = { frame_of(text, cp866_font()), frame_of(graphics.screen, cp866_font()) };
    struct Case {
        int scale;
        RecordAspect aspect;
        int width;
        int height;
    };
    for (const Case c : { Case { 1, RecordAspect::Square, 640, 400 }, Case { 2, RecordAspect::Square, 1280, 800 },
             Case { 1, RecordAspect::FourThree, 640, 480 }, Case { 3, RecordAspect::FourThree, 1920, 1440 } }) {
        for (const Frame& frame : frames) {
            SCOPED_TRACE(std::to_string(c.scale) + (frame.graphics ? " graphics" : " text"));
            const Picture picture = recorded_picture(frame, c.scale, c.aspect);
            ASSERT_EQ(picture.width, c.width);
            ASSERT_EQ(picture.height, c.height);
            // Picture pixels for one dot: at scale 1 it is 640 / 640 = 1 for the text screen and
            // 640 / 320 = 2 for the graphics screen.
            const int across = c.width / frame.dots.width;
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    // Multiplying before dividing spreads the rows evenly. At height 480, picture
                    // rows 0 to 2 show dot row 0, rows 3 and 4 dot row 1, and rows 5 to 7 dot row
                    // 2; at 400 each dot row is shown twice.
                    const std::uint8_t dot = frame.dots.at(x / across, y * 200 / c.height);
                    ASSERT_EQ(picture.at(x, y), frame.colour_numbers[dot]) << x << "," << y;
                }
            }
        }
    }
}

TEST(RecorderTest, OnePixelADotRecordsTheDotsAsTheyAre)
{
    // 320 x 200, whatever the scale and aspect say; the 640-dot text screen
    // shows its left half.
    if (any_ending().empty())
        GTEST_SKIP() << "this build records nothing";
    testing::FakeMachine text_machine(StartupDisplay { AdapterMode::Text80, {} });
    Screen text(text_machine);
    const std::string line = "Demo program. Return or No? Demo program. Return or No? |!il";
    for (std::size_t i = 0; i < line.size(); ++i)
        text.set_cell(10, static_cast<int>(i) + 1, TextCell { static_cast<std::uint8_t>(line[i]), 0x1E });
    testing::GraphicsFixture graphics;
    for (int x = 0; x < 320; x += 3)
        graphics.screen.plot_pixel(x, (x * 7) % 200, static_cast<ColourIndex>(1 + x % 3));
    // Fills the corner at the bottom right up to the last dot, 319 across and 199 down, so that a
    // picture cut short there would show.
    graphics.screen.fill_rect(300, 190, 319, 199, 2);
    for (Screen* screen : { &text, &graphics.screen }) {
        const Frame frame = frame_of(*screen, cp866_font());
        SCOPED_TRACE(frame.graphics ? "graphics" : "text");
        const std::string path = temporary_path("dots" + any_ending());
        std::vector<WrittenFile> written;
        {
            // The last setting asks for one pixel a dot. Scale 3 and 4:3 are given on purpose, as
            // they would make 1920 by 1440 if they still counted.
            Recorder recorder(path,
                RecordSettings { 3, RecordAspect::FourThree, RecordFrames::Screen, RecordStart::Beginning, true });
            recorder.presented(frame, 0);
            recorder.program_ends(frame, 100'000);
            recorder.finish();
            EXPECT_TRUE(recorder.failures().empty());
            written = recorder.files_written();
        }
        ASSERT_EQ(written.size(), 1U);
        EXPECT_EQ(written[0].width, 320);
        EXPECT_EQ(written[0].height, 200);
        const Playback playback = play(path, Keep::Pictures);
        std::filesystem::remove(path);
        ASSERT_EQ(playback.width, 320);
        ASSERT_EQ(playback.height, 200);
        // The single screen is presented and is also the one the program ends on, so it has to
        // come out as one frame.
        ASSERT_EQ(playback.frames.size(), 1U);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                // A dot leads to the adapter's colour number and that to the RGB. The lookup is
                // done here and not through recorded_picture, so the file is checked against the
                // frame itself.
                const Rgb want = frame.palette[frame.colour_numbers[frame.dots.at(x, y)]];
                const Rgb have = playback.frames[0][static_cast<std::size_t>(y * 320 + x)];
                ASSERT_TRUE(want.r == have.r && want.g == have.g && want.b == have.b) << x << "," << y;
            }
        }
    }
}

// A back end that runs out of memory at one of its presents, as one drawing
// a picture too large for the machine would.
class FailingFrontend final : public Frontend {
public:
    explicit FailingFrontend(long failing_present)
        : m_failing_present(failing_present)
    {
    }
    StartupDisplay startup_display() const override
    {
        return StartupDisplay { AdapterMode::Text80, TextCursor { 1, 1 } };
    }
    void present(const Frame&) override
    {
        // Throws at exactly one present, counted from 1; the presents before and after it succeed,
        // so the host can still finish its work after the failure.
        if (++m_presents == m_failing_present)
            throw std::bad_alloc();
    }
    // Hands over no keys of its own and never reports the input as closed; the run gets its key
    // from the script given to the host.
    Input pump(KeyQueue&, Wait, const Frame&) override { return Input::Open; }
    void give_back(const Frame& shown) override { given_back_frame = shown.number; }
    // The number of the frame given back with the display.
    std::optional<std::uint64_t> given_back_frame;

private:
    long m_failing_present;
    long m_presents = 0;
};

TEST(RecorderTest, AFailureThatEscapesTheRunStillKeepsTheRecordingAndTheEndShot)
{
    if (any_ending().empty())
        GTEST_SKIP() << "this build records no format";
    const std::string recording = temporary_path("failed-run" + any_ending());
    const std::string end_shot = temporary_path("failed-run-end.txt");
    // Far into the animation: the still picture and many frames recorded.
    constexpr long failing_present = 60;
    FailingFrontend frontend(failing_present);
    Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r') });
    ShotWriter shots({ { 0, end_shot } }, cp866_font());
    host.watch(shots);
    Recorder recorder(recording);
    host.watch(recorder);
    Screen screen(host);
    demo::Demo demo(screen);
    // The host must let the exception through. Ending the run is then a call of its own, which the
    // test makes as a caller that caught the exception would.
    EXPECT_THROW(demo.run(), std::bad_alloc);
    host.end_after_failure();

    // Stops the test if the display was not given back, because the next line dereferences the
    // number.
    ASSERT_TRUE(frontend.given_back_frame) << "the display is given back";
    // Present 60 is the one that fails, so at least 59 frames came before it.
    EXPECT_GE(*frontend.given_back_frame, std::uint64_t { failing_present - 1 }) << "with the last frame";
    // The recording is whole under its own name, nothing is left beside it.
    ASSERT_EQ(recorder.files_written().size(), 1U);
    // Decoding the file shows that it was properly ended, not just renamed.
    EXPECT_GT(play(recording).delays_cs.size(), 10U);
    const std::string folder = std::filesystem::path(recording).parent_path().string();
    // A temporary is named after the recording with a dot and more behind it, so this prefix finds
    // one left over. The finished recording has nothing after its ending, and the end shot's name
    // differs earlier, so neither is taken for one.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_FALSE(entry.path().string().starts_with(recording + ".")) << entry.path();
    // The end shot is written, of the screen as it stood.
    ASSERT_EQ(shots.files_written().size(), 1U);
    EXPECT_GT(std::filesystem::file_size(end_shot), 0U);
    std::filesystem::remove(recording);
    std::filesystem::remove(end_shot);
}

} // namespace
} // namespace ormit::platform
