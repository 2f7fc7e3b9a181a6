/*
 * Tests how a screen's contents become still files and which line reports each file written. Most
 * tests draw on a Screen over a fake machine, turn it into a Frame with frame_of, hand that to
 * write_shot and read the file back from a directory of their own. The last fixture test drives
 * the same path through Host and ShotWriter, where the count of pauses decides when a shot is
 * taken. Tests that read a PNG back, or need one written, skip themselves when can_write_png() is
 * false, and a stub reader lets them compile when ORMIT_WITH_PNG is off.
 */
#include "platform/shots.hpp"

#include "platform/files.hpp"
#include "platform/font.hpp"
#include "platform/headless/headless.hpp"
#include "platform/host.hpp"
#include "screen/console.hpp"
#include "support/fake_machine.hpp"

#include <gtest/gtest.h>

#if ORMIT_WITH_PNG
#include "support/png_read.hpp"
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace ormit::platform {
namespace {

namespace fs = std::filesystem;
using ormit::testing::end_status_of;
using ormit::testing::FakeMachine;
using ormit::testing::GraphicsFixture;

// A fresh, empty directory for one test.
class ShotFiles : public ::testing::Test {
protected:
    // The test's name and the process id together keep tests that run at the same time in separate
    // processes out of each other's directories.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path()
            / (std::string("ormit-shots-") + info->name() + "-" + std::to_string(::getpid()));
        // A run that was killed may have left files under a process id that has come round again;
        // names() would list them as output of this test.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    // Runs after a failed ASSERT or a skip as well, so neither leaves the directory behind.
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    // Lists whatever lies in the directory, subdirectories and stray temporaries included, which
    // is how the tests notice a leftover. The iterator gives entries in no fixed order, so they
    // are sorted to compare with a literal list.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(m_dir))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // Reads the bytes unchanged. A file that cannot be opened gives an empty string and no error,
    // so a missing file shows up as a mismatch in the caller.
    static std::string contents(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    fs::path m_dir;
};

#if ORMIT_WITH_PNG
using test::PngRead;
using test::read_png;
#else
// Has the members that the tests use, so that their bodies compile without the real reader.
struct PngRead {
    int width = 0;
    int height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> indices;
};
// The zeros match none of the sizes or depths expected, so a test that reached this stub would
// fail instead of passing unnoticed.
PngRead read_png(const std::string&) { return {}; }
constexpr int PNG_COLOR_TYPE_PALETTE = 3;
#endif

// A final newline ends the last line and starts no further one: "a\n\nb\n" gives "a", "" and "b".
// A blank screen's 25 newlines therefore count as 25 lines.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The moment ends at the first colon, so "2:c:drive.txt" is pause 2 and the path "c:drive.txt".
// Since 0 stands for the end in the result, a written "0" is refused and the end must be spelled
// "end" in lower case. Signs, trailing letters and numbers too large for the type are refused too,
// while the file's ending may be in either case.
TEST(ShotRequestTest, MomentAndFile)
{
    struct Case {
        const char* text;
        std::optional<long> pause; // no value: refused; 0: the end
        const char* path;
    };
    const Case cases[] = {
        { "end:a.txt", 0, "a.txt" },
        { "1:scene.png", 1, "scene.png" },
        { "203:dir/x.y.png", 203, "dir/x.y.png" },
        { "2:c:drive.txt", 2, "c:drive.txt" },
        { "0:a.png", {}, "" },
        { "-1:a.png", {}, "" },
        { "+1:a.png", {}, "" },
        { "1x:a.png", {}, "" },
        { ":a.png", {}, "" },
        { "end:", {}, "" },
        { "end", {}, "" },
        { "1:a.gif", {}, "" },
        { "1:a", {}, "" },
        { "99999999999999999999999:a.png", {}, "" },
        { "END:a.png", {}, "" },
        { "1:A.PNG", 1, "A.PNG" },
        { "end:Rows.Txt", 0, "Rows.Txt" },
        // A hidden file with no name before the ending.
        { "1:.png", {}, "" },
        { "end:shots/.TXT", {}, "" },
        { "1:shots/a.png", 1, "shots/a.png" },
    };
    for (const Case& c : cases) {
        const auto request = parse_shot(c.text);
        // ASSERT, not EXPECT: past this point a request implies that c.pause has a value, which
        // the next lines dereference.
        ASSERT_EQ(request.has_value(), c.pause.has_value()) << c.text;
        if (request) {
            EXPECT_EQ(request->pause, *c.pause) << c.text;
            EXPECT_EQ(request->path, c.path) << c.text;
        }
    }
}

TEST_F(ShotFiles, TextShotOfTheTextScreenIsUtf8WithTrailingBlanksCut)
{
    FakeMachine machine;
    Screen screen(machine);
    // Rows and columns count from 1, so row 10, column 4 comes out as lines[9] with three leading
    // blanks. The three blanks after the N are written to the screen but must be missing from the
    // file.
    locate(screen, 10, 4);
    write_text(screen, "Demo? N   ");
    locate(screen, 25, 70);
    // Two CP866 bytes: 8A is the Cyrillic capital Ka, U+041A, and DB the full block, U+2588. They
    // start at column 70, hence the 69 blanks expected in front.
    write_text(screen, "\x8A\xDB  ");
    write_shot(frame_of(screen, cp866_font()), cp866_font(), path("a.txt"));

    const auto lines = lines_of(contents(path("a.txt")));
    ASSERT_EQ(lines.size(), 25U);
    EXPECT_EQ(lines[9], "   Demo? N");
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[24], std::string(69, ' ') + "\u041A\u2588");
    EXPECT_EQ(names(), std::vector<std::string> { "a.txt" });
}

// In graphics mode the text has to be recovered from pixels, by matching cells against the font.
TEST_F(ShotFiles, TextShotOfTheGraphicsScreenReadsTheGlyphs)
{
    GraphicsFixture f;
    locate(f.screen, 10, 4);
    write_text(f.screen, "Demo \x8A");
    // The pixel is (315, 195), inside the last cell of the last row. A cell that matches no glyph
    // is written as U+2592, so lines[24] holds 39 blanks and then that sign.
    f.screen.plot_pixel(8 * 39 + 3, 8 * 24 + 3, 1); // a cell that is no glyph
    write_shot(frame_of(f.screen, cp866_font()), cp866_font(), path("g.txt"));
    const auto lines = lines_of(contents(path("g.txt")));
    ASSERT_EQ(lines.size(), 25U);
    EXPECT_EQ(lines[9], "   Demo \u041A");
    EXPECT_EQ(lines[24], std::string(39, ' ') + "\u2592");
}

TEST_F(ShotFiles, GraphicsPngIndicesAreTheColourIndicesAndThePaletteTheColoursShown)
{
    if (!can_write_png())
        GTEST_SKIP() << "this build writes no PNG files";
    FakeMachine machine;
    Screen screen(machine);
    screen.set_screen_mode(1, 0);
    for (int y = 0; y < screen_height; ++y) {
        // Gives runs of three equal pixels, shifted from row to row: at x = 0, row 0 has index 0
        // and row 1 has 7 & 3 = 3. With two bits to a pixel a byte holds four, so the runs cross
        // byte borders and an error in packing or row order would show.
        for (int x = 0; x < screen_width; ++x)
            screen.plot_pixel(x, y, static_cast<ColourIndex>((x / 3 + y * 7) & 3));
    }
    // Before set_colours: black, light cyan, light magenta, white; then the demo's.
    for (const bool demo_colours : { false, true }) {
        // The colours stay set on the screen, so the pass without them has to come first. Pixels
        // are not redrawn between passes: the indices must stay the same while the palette
        // changes.
        if (demo_colours)
            screen.set_colours(0, 0, {});
        write_shot(frame_of(screen, cp866_font()), cp866_font(), path("p.png"));
        const PngRead png = read_png(path("p.png"));
        EXPECT_EQ(png.width, 320);
        EXPECT_EQ(png.height, 200);
        EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(png.bit_depth, 2);
        const std::vector<Rgb> expected = demo_colours
            ? std::vector<Rgb> { adapter_palette[0], adapter_palette[2], adapter_palette[4], adapter_palette[6] }
            : std::vector<Rgb> { adapter_palette[0], adapter_palette[11], adapter_palette[13], adapter_palette[15] };
        EXPECT_EQ(png.palette, expected);
        // 320 × 200 indices, one byte each once read. The ASSERT keeps the loop below from reading
        // past the end.
        ASSERT_EQ(png.indices.size(), 64000U);
        for (int y = 0; y < screen_height; ++y) {
            for (int x = 0; x < screen_width; ++x)
                ASSERT_EQ(png.indices[static_cast<std::size_t>(y * 320 + x)], screen.read_pixel(x, y)) << x << "," << y;
        }
    }
}

// The grid starts in 40 columns, and with cells 8 pixels wide that makes the 320 expected. The
// attribute's low four bits are the foreground and the next ones the background, so 0x1E is 14 on
// 1.
TEST_F(ShotFiles, TextPngDrawsTheGridInItsAttributeColours)
{
    if (!can_write_png())
        GTEST_SKIP() << "this build writes no PNG files";
    FakeMachine machine({ AdapterMode::Text40, TextCursor { 1, 1 } });
    Screen screen(machine);
    screen.set_text_attribute(0x1E); // yellow on blue
    write_text(screen, "\xDB ");
    write_shot(frame_of(screen, cp866_font()), cp866_font(), path("t.png"));
    const PngRead png = read_png(path("t.png"));
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
    ASSERT_EQ(png.palette.size(), 16U);
    EXPECT_EQ(png.palette[14], adapter_palette[14]);
    ASSERT_EQ(png.indices.size(), 64000U);
    // All three samples lie in pixel row 3, at x = 3, 11 and 19, which fall in the first, second
    // and third cells. The third was never written to and so keeps background 0 instead of taking
    // the attribute set above.
    EXPECT_EQ(png.indices[3 * 320 + 3], 14); // the full block, in yellow
    EXPECT_EQ(png.indices[3 * 320 + 11], 1); // the blank, in blue
    EXPECT_EQ(png.indices[3 * 320 + 19], 0); // an untouched cell, black
}

TEST_F(ShotFiles, WritesReplaceAnOldFileAndLeaveNoTemporary)
{
    if (!can_write_png())
        GTEST_SKIP() << "this build writes no PNG files";
    FakeMachine machine;
    Screen screen(machine);
    std::ofstream(path("a.txt")) << "old";
    write_shot(frame_of(screen, cp866_font()), cp866_font(), path("a.txt"));
    write_shot(frame_of(screen, cp866_font()), cp866_font(), path("a.png"));
    // Trailing blanks are cut but each row keeps its newline, so an empty screen is 25 newlines;
    // nothing of "old" remains.
    EXPECT_EQ(contents(path("a.txt")), std::string(25, '\n'));
    EXPECT_EQ(names(), (std::vector<std::string> { "a.png", "a.txt" }));
}

// Covers two ways to fail: a parent directory that does not exist and a target that is itself a
// directory. The message must contain the full path, as that is what the user has to correct.
TEST_F(ShotFiles, UnwritablePathsNameThePathAndLeaveNoFile)
{
    FakeMachine machine;
    Screen screen(machine);
    fs::create_directories(path("taken.png"));
    const std::string missing = path("no-such-dir/a.txt");
    for (const std::string& target : { missing, path("no-such-dir/a.png"), path("taken.png") }) {
        SCOPED_TRACE(target);
        try {
            write_shot(frame_of(screen, cp866_font()), cp866_font(), target);
            ADD_FAILURE() << "no error";
        } catch (const PlatformError& error) {
            EXPECT_NE(std::string(error.what()).find(target), std::string::npos) << error.what();
        }
        try {
            check_writable(target);
            // check_writable may pass or refuse a target that is a directory, and both are
            // accepted here. For a missing parent it has to throw.
            if (target != path("taken.png"))
                ADD_FAILURE() << "no error";
        } catch (const PlatformError& error) {
            EXPECT_NE(std::string(error.what()).find(target), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(names(), std::vector<std::string> { "taken.png" });
    EXPECT_TRUE(fs::is_empty(path("taken.png")));
}

TEST_F(ShotFiles, AReplacedFileKeepsItsModeAndOneItsOwnerMadeReadOnlyIsRefused)
{
    FakeMachine machine;
    Screen screen(machine);
    const Frame frame = frame_of(screen, cp866_font());
    // The rename would otherwise give every file the temporary's mode; the
    // umask is pinned so that a new file's mode is known.
    const mode_t umask_before = ::umask(022);
    struct Case {
        const char* name;
        std::optional<fs::perms> before; // none: no file there yet
        fs::perms after;
        bool refused;
    };
    using enum fs::perms;
    const Case cases[] = {
        { "private.txt", owner_read | owner_write, owner_read | owner_write, false },
        { "group.txt", owner_read | owner_write | group_read, owner_read | owner_write | group_read, false },
        { "all.txt", owner_all | group_all | others_all, owner_all | group_all | others_all, false },
        { "read-only.txt", owner_read | group_read | others_read, owner_read | group_read | others_read, true },
        { "owner-cannot.txt", owner_read | group_write, owner_read | group_write, true },
        { "new.txt", {}, owner_read | owner_write | group_read | others_read, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = path(c.name);
        if (c.before) {
            // The stream is a temporary that closes at the end of this statement, so the text is
            // on file before the mode may forbid writing.
            std::ofstream(target) << "old";
            fs::permissions(target, *c.before);
        }
        if (c.refused) {
            // Refused before the run as well as when the shot is due, as
            // cp refuses it, whoever runs the program (root too).
            for (const auto& attempt : { std::function<void()>([&] { check_writable(target); }),
                     std::function<void()>([&] { write_shot(frame, cp866_font(), target); }) }) {
                try {
                    attempt();
                    ADD_FAILURE() << "no error";
                } catch (const PlatformError& error) {
                    EXPECT_EQ(std::string(error.what()), "cannot write " + target + ": it is read-only");
                }
            }
            EXPECT_EQ(contents(target), "old");
        } else {
            check_writable(target);
            write_shot(frame, cp866_font(), target);
            EXPECT_EQ(contents(target), std::string(25, '\n'));
        }
        EXPECT_EQ(fs::status(target).permissions(), c.after);
    }
    ::umask(umask_before);
    // Only the targets: no temporary was left.
    EXPECT_EQ(names().size(), std::size(cases));
}

// Three pauses begin, so the shot for pause 4 is never due and leaves neither a file nor a
// failure. The one for pause 1 cannot be written; its error is kept in failures() and the run goes
// on to the later shots.
TEST_F(ShotFiles, ShotsAreTakenWhenTheirPauseBeginsAndAtTheEnd)
{
    if (!can_write_png())
        GTEST_SKIP() << "this build writes no PNG files";
    HeadlessFrontend frontend;
    Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} });
    ShotWriter shots({ { 2, path("two.txt") }, { 4, path("four.txt") }, { 0, path("end.png") }, { 0, path("end.txt") },
                         { 1, path("no-such-dir/one.txt") } },
        cp866_font());
    host.watch(shots);
    Screen screen(host);
    screen.set_screen_mode(1, 0);
    screen.set_colours(0, 0, {});
    // Each text starts at the same place and is at least as long as the one before, so it covers
    // it whole and the first line reads exactly "two" or "three".
    for (const char* text : { "one", "two", "three" }) {
        locate(screen, 1, 1);
        write_text(screen, text);
        screen.pause_begins();
    }
    EXPECT_EQ(host.pauses_begun(), 3);
    EXPECT_EQ(names(), std::vector<std::string> { "two.txt" });
    EXPECT_EQ(lines_of(contents(path("two.txt")))[0], "two");
    ASSERT_EQ(shots.failures().size(), 1U);
    EXPECT_NE(shots.failures()[0].find(path("no-such-dir/one.txt")), std::string::npos);

    // The end shot is the graphics screen as the program left it, not the
    // start-up screen given back.
    EXPECT_EQ(end_status_of([&] { screen.end_program(); }), 0);
    EXPECT_FALSE(screen.is_graphics());
    EXPECT_EQ(names(), (std::vector<std::string> { "end.png", "end.txt", "two.txt" }));
    EXPECT_EQ(lines_of(contents(path("end.txt")))[0], "three");
    // Two bits are the depth of a four-colour graphics frame, which shows that the shot was taken
    // before the screen went back to text.
    EXPECT_EQ(read_png(path("end.png")).bit_depth, 2);

    // Each file written whole is named, in the order written; the one that
    // failed is not.
    using enum WrittenFile::Unit;
    // Text shots are measured in characters, 40 × 25 here, and PNG shots in pixels. The two end
    // shots follow the order in which they were requested.
    EXPECT_EQ(shots.files_written(),
        (std::vector<WrittenFile> { { WrittenFile::Kind::Shot, path("two.txt"), 40, 25, Characters },
            { WrittenFile::Kind::Shot, path("end.png"), 320, 200, Pixels },
            { WrittenFile::Kind::Shot, path("end.txt"), 40, 25, Characters } }));
}

// The frame count appears for recordings and is singular for 1. Control bytes in a name are
// written out as \x and two digits: a lone 9B is escaped, while the Cyrillic letter, D1 81 in
// UTF-8, stays although its second byte alone would be a control.
TEST(WrittenLineTest, NamesTheFileItsSizeInItsUnitAndARecordingsFrames)
{
    using enum WrittenFile::Kind;
    using enum WrittenFile::Unit;
    const std::pair<WrittenFile, const char*> cases[] = {
        { { Shot, "scene.png", 320, 200, Pixels }, "shot written to scene.png, 320 \u00D7 200 pixels" },
        { { Shot, "dir/rows.TXT", 80, 25, Characters }, "shot written to dir/rows.TXT, 80 \u00D7 25 characters" },
        { { Recording, "cycle.gif", 640, 400, Pixels, 219 },
            "recording written to cycle.gif, 640 \u00D7 400 pixels, 219 frames" },
        { { Recording, "one.webp", 1280, 960, Pixels, 1 },
            "recording written to one.webp, 1280 \u00D7 960 pixels, 1 frame" },
        // A name from outside cannot reach the terminal as controls.
        { { Shot, "\x1b]0;pwned\a/\u0441\x9B.txt", 40, 25, Characters },
            "shot written to \\x1B]0;pwned\\x07/\u0441\\x9B.txt, 40 \u00D7 25 characters" },
    };
    for (const auto& [file, line] : cases)
        EXPECT_EQ(written_line(file), line);
}

} // namespace
} // namespace ormit::platform
