// The program in a real window on a virtual X display: its window, taken
// with ImageMagick's import, must show the screen that a headless run of the
// same keys ends on, at 4:3, in the picture's four colours. Every way the
// run can end there (a signal, the display going away) keeps the end shot
// and the recording and names them on standard error, and a window made
// huge by another program is brought back within the desktop.
#include "support/processes.hpp"
#include "support/screenshots.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ormit::testing::on_path;
using ormit::testing::stop;
using ormit::testing::VirtualDisplay;
using ormit::testing::wait_for;
using ormit::testing::wait_until;

// Every program started here keeps the window's state in a folder of the
// tests' own, marked as started before: the user's is never touched, and
// the title starts as on any start after the first.
const std::filesystem::path state_home = [] {
    std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("ormit-xvfb-state-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "ormit-demo");
    std::ofstream(folder / "ormit-demo" / "started").flush();
    ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(
            std::filesystem::temp_directory_path() / ("ormit-xvfb-state-" + std::to_string(::getpid())), error);
    });
    return folder;
}();

// Programs see the display given, and never the SDL driver of the test's own
// environment.
pid_t start(
    const std::vector<std::string>& arguments, const std::string& display = {}, const std::string& error_path = {})
{
    ormit::testing::Child child;
    child.display = display;
    child.error_path = error_path;
    child.environment = { { "SDL_VIDEODRIVER", std::nullopt } };
    return ormit::testing::start_child(arguments, child);
}

std::optional<int> run_program(const std::vector<std::string>& arguments, const std::string& display = {})
{
    const pid_t pid = start(arguments, display);
    const std::optional<int> status = wait_for(pid, 30s);
    if (!status)
        stop(pid);
    return status;
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Where the program's window is: its id and its inside on the screen.
struct WindowPlace {
    std::string id;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The program's window, as xwininfo lists the windows of the display: the
// first whose name begins with the program's (the title goes on with the
// speed and the pause). No value while there is none.
std::optional<WindowPlace> window_place(const std::string& display)
{
    std::string listing;
    if (FILE* pipe = ::popen(("xwininfo -display " + display + " -root -tree 2>/dev/null").c_str(), "r")) {
        std::array<char, 4096> buffer {};
        std::size_t count = 0;
        while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            listing.append(buffer.data(), count);
        ::pclose(pipe);
    }
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t name = line.find(" \"ormit-demo");
        const std::size_t id = line.find("0x");
        const std::size_t names_end = line.rfind(')');
        if (name == std::string::npos || id == std::string::npos || id > name || names_end == std::string::npos)
            continue;
        // After the names: the size, the place in the parent and on the screen.
        WindowPlace place;
        place.id = line.substr(id, line.find(' ', id) - id);
        int parent_x = 0;
        int parent_y = 0;
        if (std::sscanf(line.c_str() + names_end + 1, " %dx%d+%d+%d +%d+%d", &place.width, &place.height, &parent_x,
                &parent_y, &place.x, &place.y)
            == 6)
            return place;
    }
    return std::nullopt;
}

std::string window_id(const std::string& display)
{
    const std::optional<WindowPlace> place = window_place(display);
    return place ? place->id : std::string();
}

constexpr int screen_width = 1024;
constexpr int screen_height = 768;

// The whole screen of the display, 8-bit RGB; empty when it cannot be
// taken. The screen, not the window: asked for a window that is gone (as
// the first window is, which gives way to one drawn in software without a
// graphics processor), import waits for a click on another one instead.
std::string screen_picture(const std::string& display, const std::string& path)
{
    if (run_program({ "import", "-display", display, "-window", "root", "-depth", "8", "rgb:" + path }) != 0)
        return {};
    std::string shown = read_file(path);
    return shown.size() == static_cast<std::size_t>(screen_width * screen_height * 3) ? shown : std::string();
}

struct DotsShown {
    // Dots whose centre on the screen shows another colour than the
    // reference's.
    int differing = 0;
    // Every centre shows black, green, red or brown.
    bool four_colours = true;
};

// The 320 x 200 dots of reference (8-bit RGB) against the screen, where
// place shows them at 4:3.
DotsShown dots_shown(const std::string& screen, const WindowPlace& place, const std::string& reference)
{
    static const std::array<std::string, 4> colours { std::string("\x00\x00\x00", 3), std::string("\x00\xAA\x00", 3),
        std::string("\xAA\x00\x00", 3), std::string("\xAA\x55\x00", 3) };
    DotsShown found;
    for (int dy = 0; dy < 200; ++dy) {
        for (int dx = 0; dx < 320; ++dx) {
            const auto x = static_cast<std::size_t>(place.x + (2 * dx + 1) * place.width / 640);
            const auto y = static_cast<std::size_t>(place.y + (2 * dy + 1) * place.height / 400);
            const std::string pixel = screen.substr((y * screen_width + x) * 3, 3);
            if (pixel != reference.substr(static_cast<std::size_t>(dy * 320 + dx) * 3, 3))
                ++found.differing;
            found.four_colours
                = found.four_colours && std::find(colours.begin(), colours.end(), pixel) != colours.end();
        }
    }
    return found;
}

TEST(WindowOnXvfbTest, ShowsTheScreenAtFourToThreeInItsColours)
{
    if (!on_path("Xvfb") || !on_path("import") || !on_path("convert"))
        GTEST_SKIP() << "Xvfb or ImageMagick is missing: the window is not checked on a real X display";
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("ormit-xvfb-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    // Where a headless run with the same keys ends: the prompt again, on the
    // graphics screen.
    const std::string reference_png = (folder / "reference.png").string();
    const std::string reference_rgb = (folder / "reference.rgb").string();
    ASSERT_EQ(
        run_program({ ORMIT_DEMO_PROGRAM, "--display=headless", "--keys=\\r", "--shot=end:" + reference_png }), 0);
    ASSERT_EQ(run_program({ "convert", reference_png, "-depth", "8", "rgb:" + reference_rgb }), 0);
    const std::string reference = read_file(reference_rgb);
    ASSERT_EQ(reference.size(), 320U * 200U * 3U);

    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const pid_t program
        = start({ ORMIT_DEMO_PROGRAM, "--display=window", "--keys=\\r", "--speed=max", "--scale=2" }, display.name());

    // The window is 640x480; each dot of the picture covers 2 x 2.4 pixels.
    // Only the cell of the prompt's cursor may differ: the window shows it,
    // the end of the headless run has taken it away.
    const std::string screen_rgb = (folder / "screen.rgb").string();
    std::optional<DotsShown> shown;
    wait_until(
        [&] {
            const std::optional<WindowPlace> place = window_place(display.name());
            if (!place || place->width != 640 || place->height != 480)
                return false;
            const std::string screen = screen_picture(display.name(), screen_rgb);
            if (screen.empty())
                return false;
            shown = dots_shown(screen, *place, reference);
            return shown->differing <= 64;
        },
        30s, 300ms);
    ASSERT_TRUE(shown.has_value()) << "the window could not be taken";
    ormit::testing::keep_screenshot("rgb:" + screen_rgb, "window-bare-x", "1024x768");
    EXPECT_LE(shown->differing, 64);
    EXPECT_TRUE(shown->four_colours);

    // Ctrl+C in the terminal: the program ends with 130.
    ::kill(program, SIGINT);
    const std::optional<int> status = wait_for(program, 10s);
    if (!status)
        stop(program);
    EXPECT_EQ(status, 130);
    std::filesystem::remove_all(folder);
}

// A folder of its own for a test's files.
class Folder {
public:
    explicit Folder(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_path);
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    // Whether a file whose name begins with start is in the folder, with
    // something written in it.
    bool holds_one_written_beginning(const std::string& start) const
    {
        std::error_code gone; // the file may go while it is looked at
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            if (entry.path().filename().string().rfind(start, 0) == 0 && entry.file_size(gone) > 0 && !gone)
                return true;
        return false;
    }

private:
    std::filesystem::path m_path;
};

// The program in a window with a recording and an end shot, at the original
// pace, so it is still running when something ends it.
struct RecordedRun {
    explicit RecordedRun(const VirtualDisplay& display, const Folder& folder)
        : recording(folder / "r.gif")
        , end_shot(folder / "e.png")
        , said(folder / "said.txt")
    {
        pid = start({ ORMIT_DEMO_PROGRAM, "--display=window", "--keys=\\r", "--scale=1", "--record=" + recording,
                        "--shot=end:" + end_shot },
            display.name(), said);
        // Frames are recorded once the window is open and the run has begun.
        // (The empty file made at the start to see that the recording can be
        // written comes before either.)
        wait_until([&] { return folder.holds_one_written_beginning("r.gif.tmp"); }, 20s, 50ms);
    }
    std::optional<int> status()
    {
        const std::optional<int> status = wait_for(pid, 20s);
        if (!status)
            stop(pid);
        return status;
    }

    std::string recording;
    std::string end_shot;
    std::string said;
    pid_t pid = -1;
};

// What the run said on standard error, its recording's frames (as many as
// it had time for) written as N.
std::string said_by(const RecordedRun& run)
{
    std::string said = read_file(run.said);
    const std::string before_frames = "pixels, ";
    const std::size_t line = said.find("recording written to ");
    const std::size_t at = line == std::string::npos ? line : said.find(before_frames, line);
    if (at != std::string::npos) {
        const std::size_t from = at + before_frames.size();
        const std::size_t digits = said.find_first_not_of("0123456789", from);
        if (digits != std::string::npos && digits > from)
            said.replace(from, digits - from, "N");
    }
    return said;
}

// The lines that name the end shot, taken of the picture, and the recording
// in a window of scale 1.
std::string files_named(const RecordedRun& run)
{
    return "ormit-demo: shot written to " + run.end_shot + ", 320 \u00D7 200 pixels\n"
        + "ormit-demo: recording written to " + run.recording + ", 640 \u00D7 400 pixels, N frames\n";
}

bool xvfb_missing() { return !on_path("Xvfb"); }

TEST(WindowOnXvfbTest, EndingSignalsEndTheRunThroughItsEndWithTheirStatus)
{
    if (xvfb_missing())
        GTEST_SKIP() << "Xvfb is missing";
    for (const auto& [signal, status] :
        { std::pair { SIGTERM, 143 }, { SIGHUP, 129 }, { SIGQUIT, 131 }, { SIGUSR1, 138 } }) {
        VirtualDisplay display;
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        const Folder folder("ormit-xvfb-signal");
        RecordedRun run(display, folder);
        ::kill(run.pid, signal);
        EXPECT_EQ(run.status(), status);
        EXPECT_EQ(read_file(run.recording).substr(0, 6), "GIF89a") << signal;
        EXPECT_EQ(read_file(run.end_shot).substr(1, 3), "PNG") << signal;
        EXPECT_EQ(said_by(run), files_named(run)) << signal;
    }
}

// Started with standard error closed, as launchers do: the notice of F12
// goes to /dev/null rather than into the X connection that took its number,
// the window goes on, and SIGTERM ends the run with the recording in place.
TEST(WindowOnXvfbTest, WithStandardErrorClosedF12AndSigtermStillWork)
{
    if (xvfb_missing() || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is missing";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const Folder folder("ormit-xvfb-closed");
    const std::string recording = folder / "c.gif";
    ormit::testing::Child child;
    child.display = display.name();
    child.folder = folder / "";
    child.environment = { { "SDL_VIDEODRIVER", std::nullopt } };
    const pid_t program = ormit::testing::start_child({ "sh", "-c", R"(exec 2>&- "$0" "$@")", ORMIT_DEMO_PROGRAM,
                                                          "--display=window", "--keys=\\r", "--record=" + recording },
        child);
    ASSERT_TRUE(wait_until([&] { return folder.holds_one_written_beginning("c.gif.tmp"); }, 30s, 50ms))
        << "no frames were recorded";
    std::string id;
    ASSERT_TRUE(wait_until([&] { return !(id = window_id(display.name())).empty(); }, 20s));
    ASSERT_EQ(run_program({ "xdotool", "key", "--window", id, "F12" }, display.name()), 0);
    EXPECT_TRUE(wait_until([&] { return folder.holds_one_written_beginning("ormit-demo-"); }, 20s))
        << "no screenshot was written";
    // Asked again, the window still answers the X server.
    EXPECT_EQ(run_program({ "xdotool", "getwindowname", id }, display.name()), 0);
    ::kill(program, SIGTERM);
    const std::optional<int> status = wait_for(program, 20s);
    if (!status)
        stop(program);
    EXPECT_EQ(status, 143);
    EXPECT_EQ(read_file(recording).substr(0, 6), "GIF89a");
    EXPECT_FALSE(folder.holds_one_written_beginning("c.gif.tmp"));
}

TEST(WindowOnXvfbTest, AFullDiskIsSaidInTheTitleAtOnceAndSigintStillEndsWith130)
{
    if (xvfb_missing() || !on_path("xwininfo") || !on_path("xprop"))
        GTEST_SKIP() << "Xvfb, xwininfo or xprop is missing";
    if (run_program({ "unshare", "-rm", "true" }) != 0)
        GTEST_SKIP() << "this machine lets no user and mount namespace be made (unshare -rm)";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    // The disk: a small tmpfs in a user and mount namespace of the program's
    // own, which a recording eight times the size fills in its first frames.
    // What the program says goes beside it.
    const Folder folder("ormit-xvfb-full");
    const std::string disk = folder / "disk";
    const std::string mount_then_run
        = R"(mkdir -p "$1" && mount -t tmpfs -o size=256k ormit-full "$1" && shift && exec "$@")";
    const pid_t pid = start(
        { "unshare", "-rm", "sh", "-c", mount_then_run, "sh", disk, ORMIT_DEMO_PROGRAM, "--display=window", "--attract",
            "--scale=1", "--record-scale=8", "--record=" + disk + "/r.gif", "--shot=end:" + disk + "/e.png" },
        display.name(), folder / "said.txt");
    const std::string failure = "cannot write the recording " + disk + "/r.gif: No space left on device";
    // The window is found by its name while that is the program's alone, and
    // its title read as the window manager reads it (its ASCII part: xprop
    // shows the rest byte by byte).
    std::string id;
    const std::string title_file = folder / "title.txt";
    std::string title;
    const bool told = wait_until(
        [&] {
            if (const std::string found = window_id(display.name()); !found.empty())
                id = found;
            if (id.empty())
                return false;
            run_program({ "sh", "-c", "xprop -display " + display.name() + " -id " + id + " WM_NAME > " + title_file });
            title = read_file(title_file);
            return title.find(failure) != std::string::npos;
        },
        60s, 100ms);
    EXPECT_TRUE(told) << "not in the title: " << title;
    EXPECT_EQ(read_file(folder / "said.txt"), "") << "said over the window instead of once it is closed";
    ::kill(pid, SIGINT);
    const std::optional<int> status = wait_for(pid, 30s);
    if (!status)
        stop(pid);
    EXPECT_EQ(status, 130) << "the failed recording hid the interrupt's status";
    // The failed recording's temporary went at once, so the end shot found
    // room on the full disk.
    EXPECT_EQ(read_file(folder / "said.txt"),
        "ormit-demo: shot written to " + disk + "/e.png, 320 \u00D7 200 pixels\normit-demo: " + failure + "\n");
}

TEST(WindowOnXvfbTest, WhenTheDisplayGoesAwayTheFilesAreWrittenAndTheStatusIsThatOfAHangUp)
{
    if (xvfb_missing())
        GTEST_SKIP() << "Xvfb is missing";
    // The X server ends; the window's connection is cut by another client.
    for (const bool server_ends : { true, false }) {
        if (!server_ends && !on_path("xkill"))
            continue;
        VirtualDisplay display;
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        const Folder folder("ormit-xvfb-gone");
        RecordedRun run(display, folder);
        if (server_ends) {
            display.stop();
        } else {
            const std::string id = window_id(display.name());
            ASSERT_FALSE(id.empty());
            EXPECT_EQ(run_program({ "xkill", "-display", display.name(), "-id", id }), 0);
        }
        EXPECT_EQ(run.status(), 129) << server_ends;
        EXPECT_EQ(read_file(run.recording).substr(0, 6), "GIF89a") << server_ends;
        EXPECT_EQ(read_file(run.end_shot).substr(1, 3), "PNG") << server_ends;
        EXPECT_EQ(said_by(run), files_named(run) + "ormit-demo: the display went away\n") << server_ends;
    }
}

// Another X client resizes the window, as a window manager that ignores the
// largest size could: the X library, found at run time, does it here.
bool resize_window(const std::string& display, const std::string& id, int width, int height)
{
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using Open = void* (*)(const char*);
    using Resize = int (*)(void*, unsigned long, unsigned int, unsigned int);
    using Sync = int (*)(void*, int);
    using Close = int (*)(void*);
    const auto open = reinterpret_cast<Open>(::dlsym(x11, "XOpenDisplay"));
    const auto resize = reinterpret_cast<Resize>(::dlsym(x11, "XResizeWindow"));
    const auto sync = reinterpret_cast<Sync>(::dlsym(x11, "XSync"));
    const auto close = reinterpret_cast<Close>(::dlsym(x11, "XCloseDisplay"));
    void* connection = open != nullptr ? open(display.c_str()) : nullptr;
    if (connection == nullptr || resize == nullptr || sync == nullptr || close == nullptr)
        return false;
    resize(
        connection, std::stoul(id, nullptr, 16), static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    sync(connection, 0);
    close(connection);
    return true;
}

TEST(WindowOnXvfbTest, AWindowMadeHugeByAnotherProgramIsBroughtBackWithinTheDesktop)
{
    if (xvfb_missing() || !on_path("xwininfo"))
        GTEST_SKIP() << "Xvfb or xwininfo is missing";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const Folder folder("ormit-xvfb-huge");
    RecordedRun run(display, folder);
    const std::string id = window_id(display.name());
    ASSERT_FALSE(id.empty());
    const std::string info = folder / "size.txt";
    const auto size_said = [&] {
        const bool said
            = run_program({ "sh", "-c", "xwininfo -display " + display.name() + " -id " + id + " > " + info }) == 0;
        return said ? read_file(info) : std::string();
    };
    for (const int size : { 32767, 16000 }) {
        // Once this returns, the X server has made the window that large.
        ASSERT_TRUE(resize_window(display.name(), id, size, size * 3 / 4));
        std::string shown;
        wait_until(
            [&] {
                shown = size_said();
                return shown.find("Width: 1024\n") != std::string::npos
                    && shown.find("Height: 768\n") != std::string::npos;
            },
            20s);
        EXPECT_NE(shown.find("Width: 1024\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Height: 768\n"), std::string::npos) << shown;
    }
    ::kill(run.pid, SIGTERM);
    EXPECT_EQ(run.status(), 143);
    EXPECT_EQ(read_file(run.recording).substr(0, 6), "GIF89a");
}

// F11 on a bare X display (no window manager to make the window full
// screen): the window itself becomes as large as the display, and the
// display's picture shows the whole screen, centred at 4:3 (1024x768: the
// picture is the display). xdotool presses the key.
TEST(WindowOnXvfbTest, FullScreenWithoutAWindowManagerShowsTheWholePicture)
{
    if (xvfb_missing() || !on_path("xdotool") || !on_path("import"))
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const Folder folder("ormit-xvfb-full");
    const std::string reference_rgb = folder / "reference.rgb";
    const std::string reference_png = folder / "reference.png";
    ASSERT_EQ(run_program({ ORMIT_DEMO_PROGRAM, "--display=headless", "--keys=\\r", "--shot=1:" + reference_png }), 0);
    ASSERT_EQ(run_program({ "convert", reference_png, "-depth", "8", "rgb:" + reference_rgb }), 0);
    const std::string reference = read_file(reference_rgb);
    ASSERT_EQ(reference.size(), 320U * 200U * 3U);
    // Paused at the still picture: the 4:3 window of 640x480 made full screen.
    // The animation's first frames may move some blocks before the pause.
    constexpr int few = 320 * 200 / 50;
    const pid_t program = start({ ORMIT_DEMO_PROGRAM, "--display=window", "--keys=\\r", "--scale=2" }, display.name());
    const std::string screen_rgb = folder / "screen.rgb";
    std::optional<DotsShown> still;
    wait_until(
        [&] {
            const std::optional<WindowPlace> place = window_place(display.name());
            const std::string screen = screen_picture(display.name(), screen_rgb);
            if (!place || screen.empty())
                return false;
            still = dots_shown(screen, *place, reference);
            return still->differing <= few;
        },
        30s, 200ms);
    ASSERT_TRUE(still.has_value()) << "the window could not be taken";
    ASSERT_LE(still->differing, few) << "the window never showed the still picture";
    // Asked now, the window that shows the picture: without a graphics
    // processor the first one gives way to one drawn in software.
    const std::string id = window_id(display.name());
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(run_program({ "xdotool", "key", "--window", id, "Pause" }, display.name()), 0);
    ASSERT_EQ(run_program({ "xdotool", "key", "--window", id, "F11" }, display.name()), 0);
    // The centre of every dot at 3.2 x 3.84 pixels shows the dot.
    std::optional<DotsShown> full;
    std::string info;
    wait_until(
        [&] {
            const std::string said = folder / "full.txt";
            info = run_program({ "sh", "-c", "xwininfo -display " + display.name() + " -id " + id + " > " + said }) == 0
                ? read_file(said)
                : std::string();
            const std::string screen = screen_picture(display.name(), screen_rgb);
            if (screen.empty())
                return false;
            full = dots_shown(screen, WindowPlace { id, 0, 0, screen_width, screen_height }, reference);
            return full->differing <= few && info.find("Width: 1024\n") != std::string::npos;
        },
        20s, 200ms);
    ASSERT_TRUE(full.has_value()) << "the screen could not be taken";
    EXPECT_LE(full->differing, few) << "of " << 320 * 200;
    EXPECT_NE(info.find("Width: 1024\n"), std::string::npos) << info;
    ::kill(program, SIGTERM);
    EXPECT_EQ(wait_for(program, 10s), 143);
}

// What a command writes on its standard output.
std::string output_of(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer {};
        std::size_t count = 0;
        while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), count);
        ::pclose(pipe);
    }
    return output;
}

// The title as the window manager reads it, in UTF-8 (_NET_WM_NAME), with
// its notices, when the program runs in the C locale, as a service or a
// bare session starts it.
TEST(WindowOnXvfbTest, TheWindowManagerReadsTheTitleWithItsNoticesInUtf8)
{
    if (xvfb_missing() || !on_path("xprop") || !on_path("xwininfo"))
        GTEST_SKIP() << "Xvfb, xprop or xwininfo is missing";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ormit::testing::Child child;
    child.display = display.name();
    child.environment
        = { { "SDL_VIDEODRIVER", std::nullopt }, { "LC_ALL", "C" }, { "LANG", std::nullopt }, { "LC_CTYPE", "C" } };
    const pid_t pid
        = ormit::testing::start_child({ ORMIT_DEMO_PROGRAM, "--display=window", "--speed=2", "--keys=\\r" }, child);
    const std::string wanted = "_NET_WM_NAME(UTF8_STRING) = \"ormit-demo \u2014 2\u00D7\"\n";
    std::string read;
    wait_until(
        [&] {
            const std::string id = window_id(display.name());
            read = id.empty() ? std::string()
                              : output_of("LC_ALL=C.UTF-8 xprop -display " + display.name() + " -id " + id
                                  + " _NET_WM_NAME 2>/dev/null");
            return read == wanted;
        },
        30s);
    EXPECT_EQ(read, wanted);
    ::kill(pid, SIGTERM);
    const std::optional<int> status = wait_for(pid, 20s);
    if (!status)
        stop(pid);
    EXPECT_EQ(status, 143);
}

// Starts openbox on display and waits until it says it runs; false when it
// does not come.
bool start_window_manager(const std::string& display, pid_t& pid)
{
    ormit::testing::Child child;
    child.display = display;
    pid = ormit::testing::start_child({ "openbox" }, child);
    return wait_until(
        [&] {
            return run_program({ "sh", "-c",
                       "xprop -display " + display + " -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" })
                == 0;
        },
        20s, 100ms);
}

// The window opens where the file of the last run says, with and without a
// window manager, and leaves the same line when it ends (a frame around it
// must not move it on at every start); a place off the desktop is moved
// onto it; a file that is not one line of four fitting numbers, or not a
// file, is passed over: the window opens at the size for the desktop,
// centred, and only a plain file is written again.
TEST(WindowOnXvfbTest, TheWindowComesBackAtTheSizeAndPlaceItHad)
{
    if (xvfb_missing() || !on_path("xwininfo") || !on_path("xprop") || !on_path("import"))
        GTEST_SKIP() << "Xvfb, xwininfo, xprop or ImageMagick is missing";
    struct Case {
        const char* kept; // nullptr: a folder, "|": a named pipe in its place
        int x, y, width, height; // the inside, without a window manager
    };
    const std::vector<Case> cases {
        { "100 150 700 500\n", 100, 150, 700, 500 }, { "500 400 640 480", 384, 288, 640, 480 }, // moved to fit
        { "900 700 640 480\n", 192, 144, 640, 480 }, // off the desktop: centred
        { "", 192, 144, 640, 480 }, { "100 150 700\n", 192, 144, 640, 480 },
        { "100 150 700 500 9\n", 192, 144, 640, 480 }, { "100 150 99999 500\n", 192, 144, 640, 480 },
        { "-9999999 0 640 480\n", 192, 144, 640, 480 }, { "100 150 700 500\n\n", 192, 144, 640, 480 },
        { "\x01\xff\x80 junk", 192, 144, 640, 480 }, { nullptr, 192, 144, 640, 480 }, { "|", 192, 144, 640, 480 },
        { "@", 192, 144, 640, 480 }, // a link to a file elsewhere
    };
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const Folder folder("ormit-xvfb-place");
    const std::string kept_folder = folder / "ormit-demo";
    const std::string kept_file = kept_folder + "/window";
    const auto run_once = [&](std::optional<WindowPlace>& seen, const std::string& shot = {}) {
        ormit::testing::Child child;
        child.display = display.name();
        child.environment = { { "SDL_VIDEODRIVER", std::nullopt }, { "XDG_STATE_HOME", folder / "" } };
        const pid_t pid = ormit::testing::start_child({ ORMIT_DEMO_PROGRAM, "--display=window" }, child);
        // Once the prompt shows, the window is open and its ending handled;
        // a window manager may have moved it until then.
        wait_until(
            [&] {
                seen = window_place(display.name());
                const std::string screen = seen ? screen_picture(display.name(), folder / "screen.rgb") : "";
                for (int y = std::max(0, seen ? seen->y : 0);
                     !screen.empty() && y < screen_height && y < seen->y + seen->height; ++y)
                    for (int x = std::max(0, seen->x); x < screen_width && x < seen->x + seen->width; ++x)
                        if (screen[static_cast<std::size_t>((y * screen_width + x) * 3 + 1)] != 0)
                            return true;
                return false;
            },
            30s, 100ms);
        seen = window_place(display.name());
        if (!shot.empty())
            ormit::testing::keep_screenshot("rgb:" + (folder / "screen.rgb"), shot, "1024x768");
        ::kill(pid, SIGTERM);
        const std::optional<int> status = wait_for(pid, 20s);
        if (!status)
            stop(pid);
        EXPECT_EQ(status, 143);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept != nullptr ? c.kept : "a folder");
        std::filesystem::remove_all(kept_folder);
        std::filesystem::create_directories(kept_folder);
        std::ofstream(kept_folder + "/started").flush();
        if (c.kept == nullptr)
            std::filesystem::create_directories(kept_file + "/inside");
        else if (std::string_view(c.kept) == "|")
            ASSERT_EQ(::mkfifo(kept_file.c_str(), 0600), 0);
        else if (std::string_view(c.kept) == "@") {
            std::ofstream(folder / "elsewhere") << "100 150 700 500\n";
            std::filesystem::create_symlink(folder / "elsewhere", kept_file);
        } else
            std::ofstream(kept_file, std::ios::binary) << c.kept;
        std::optional<WindowPlace> seen;
        run_once(seen);
        ASSERT_TRUE(seen.has_value()) << "no window";
        EXPECT_EQ(seen->x, c.x);
        EXPECT_EQ(seen->y, c.y);
        EXPECT_EQ(seen->width, c.width);
        EXPECT_EQ(seen->height, c.height);
        if (c.kept != nullptr && std::string_view(c.kept) == "@") {
            EXPECT_TRUE(std::filesystem::is_symlink(kept_file));
            EXPECT_EQ(read_file(folder / "elsewhere"), "100 150 700 500\n");
        } else if (c.kept != nullptr && std::string_view(c.kept) != "|") {
            EXPECT_EQ(read_file(kept_file),
                std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.width) + " "
                    + std::to_string(c.height) + "\n");
        }
    }

    if (!on_path("openbox"))
        GTEST_SKIP() << "openbox is missing: the place is not checked in a window manager";
    pid_t manager = 0;
    ASSERT_TRUE(start_window_manager(display.name(), manager)) << "openbox did not start";
    std::filesystem::remove_all(kept_folder);
    std::filesystem::create_directories(kept_folder);
    std::ofstream(kept_folder + "/started").flush();
    std::ofstream(kept_file) << "100 150 700 500\n";
    for (int run = 0; run < 2; ++run) {
        std::optional<WindowPlace> seen;
        run_once(seen, run == 1 ? "window-openbox" : "");
        ASSERT_TRUE(seen.has_value()) << "no window";
        // The frame's corner is where it was; the inside below its title.
        EXPECT_GE(seen->x, 100);
        EXPECT_LT(seen->x, 120);
        EXPECT_GT(seen->y, 150);
        EXPECT_LT(seen->y, 200);
        EXPECT_EQ(seen->width, 700);
        EXPECT_EQ(seen->height, 500);
        EXPECT_EQ(read_file(kept_file), "100 150 700 500\n") << "run " << run;
    }
    stop(manager);
}

// The first start in a state folder says in the title that F1 shows the
// keys; the next start does not.
TEST(WindowOnXvfbTest, TheFirstStartTellsF1InTheTitle)
{
    if (xvfb_missing() || !on_path("xwininfo") || !on_path("xprop"))
        GTEST_SKIP() << "Xvfb, xwininfo or xprop is missing";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const Folder folder("ormit-xvfb-first");
    for (const std::string wanted : { "ormit-demo \u2014 F1: keys", "ormit-demo" }) {
        ormit::testing::Child child;
        child.display = display.name();
        child.environment = { { "SDL_VIDEODRIVER", std::nullopt }, { "XDG_STATE_HOME", folder / "state" } };
        const pid_t pid = ormit::testing::start_child({ ORMIT_DEMO_PROGRAM, "--display=window" }, child);
        std::string read;
        wait_until(
            [&] {
                const std::string id = window_id(display.name());
                read = id.empty() ? std::string()
                                  : output_of("LC_ALL=C.UTF-8 xprop -display " + display.name() + " -id " + id
                                      + " _NET_WM_NAME 2>/dev/null");
                return read == "_NET_WM_NAME(UTF8_STRING) = \"" + wanted + "\"\n";
            },
            30s);
        EXPECT_EQ(read, "_NET_WM_NAME(UTF8_STRING) = \"" + wanted + "\"\n");
        ::kill(pid, SIGTERM);
        const std::optional<int> status = wait_for(pid, 20s);
        if (!status)
            stop(pid);
        EXPECT_EQ(status, 143);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "state/ormit-demo/started"));
}

// --display=auto on a bare X server whose only client it is. Such a server
// resets when its last client leaves, and a window opened at that moment
// finds no desktop; one that ends then makes the moment last: whenever the
// look for a desktop let go of the server before the window held it, the
// window could not open. Each start runs to its end (N and Return typed in
// the window), the server ending with it.
TEST(WindowOnXvfbTest, AutoOpensTheWindowOnAServerWhoseOnlyClientItIs)
{
    if (xvfb_missing())
        GTEST_SKIP() << "Xvfb is missing";
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("start " + std::to_string(attempt));
        VirtualDisplay display("1024x768x24", VirtualDisplay::LastClient::EndsIt);
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        const Folder folder("ormit-xvfb-auto");
        const pid_t pid
            = start({ ORMIT_DEMO_PROGRAM, "--display=auto", "--keys=n\\r" }, display.name(), folder / "said");
        const std::optional<int> status = wait_for(pid, 30s);
        if (!status)
            stop(pid);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read_file(folder / "said"), "");
        EXPECT_TRUE(display.ends_within(20s)) << "the program never was the server's client";
    }
}

// The width and height that a PNG file's header gives; zero while there is
// no whole header.
std::pair<int, int> png_size(const std::string& path)
{
    const std::string bytes = read_file(path);
    if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0)
        return { 0, 0 };
    const auto number = [&](std::size_t at) {
        int value = 0;
        for (std::size_t i = at; i < at + 4; ++i)
            value = value * 256 + static_cast<unsigned char>(bytes[i]);
        return value;
    };
    return { number(16), number(20) };
}

// --scale=5 on a 1920x1080 desktop, where 5 times 320x240 does not fit: the
// window opens at the largest whole scale that does, 4, in 4:3. In full
// screen (the picture 1440x1080, each dot 4.5 pixels across), F12 writes the
// dots 4 times across in 4:3, 1280x960.
TEST(WindowOnXvfbTest, AScaleTooLargeForTheDesktopGivesTheLargestThatFitsAndFullScreenShotsKeepFourToThree)
{
    if (xvfb_missing() || !on_path("xdotool") || !on_path("xwininfo"))
        GTEST_SKIP() << "Xvfb, xdotool or xwininfo is missing";
    VirtualDisplay display("1920x1080x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const Folder folder("ormit-xvfb-scale");
    ormit::testing::Child child;
    child.display = display.name();
    child.folder = folder / "";
    child.environment = { { "SDL_VIDEODRIVER", std::nullopt } };
    const pid_t pid
        = ormit::testing::start_child({ ORMIT_DEMO_PROGRAM, "--display=window", "--scale=5", "--keys=\\r" }, child);
    std::optional<WindowPlace> place;
    wait_until([&] { return (place = window_place(display.name())) && place->width == 1280; }, 30s);
    ASSERT_TRUE(place.has_value()) << "no window";
    EXPECT_EQ(place->width, 1280);
    EXPECT_EQ(place->height, 960);
    // Without a graphics processor the first window gives way to one drawn
    // in software: a key that went to the first one is sent again to the
    // one there now.
    const auto full_screen = [&] {
        const std::optional<WindowPlace> full = window_place(display.name());
        return full && full->width == 1920 && full->height == 1080;
    };
    // xdotool fails where the window it was named has gone meanwhile: the
    // next try names the new one.
    for (int tries = 0; tries < 6 && !full_screen(); ++tries) {
        run_program({ "xdotool", "key", "--window", window_id(display.name()), "F11" }, display.name());
        wait_until(full_screen, 10s);
    }
    EXPECT_TRUE(full_screen()) << "not full screen";
    const std::string id = window_id(display.name());
    ASSERT_EQ(run_program({ "xdotool", "key", "--window", id, "F12" }, display.name()), 0);
    std::pair<int, int> size;
    wait_until(
        [&] {
            for (const auto& entry : std::filesystem::directory_iterator(folder / ""))
                if (entry.path().filename().string().rfind("ormit-demo-", 0) == 0)
                    size = png_size(entry.path().string());
            return size.first != 0;
        },
        20s);
    EXPECT_EQ(size, (std::pair { 1280, 960 }));
    ::kill(pid, SIGTERM);
    const std::optional<int> status = wait_for(pid, 20s);
    if (!status)
        stop(pid);
    EXPECT_EQ(status, 143);
}

// Without a desktop, the program's own message comes alone: what SDL and
// the libraries under it say is dropped.
TEST(WindowOnXvfbTest, WithoutADesktopOnlyTheProgramsOwnMessageIsWritten)
{
    const Folder folder("ormit-xvfb-none");
    const std::string said = folder / "said.txt";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtime_folder = runtime != nullptr ? runtime : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    const pid_t pid = start({ ORMIT_DEMO_PROGRAM, "--display=window" }, ":64999", said);
    if (runtime != nullptr)
        ::setenv("XDG_RUNTIME_DIR", runtime_folder.c_str(), 1);
    EXPECT_EQ(wait_for(pid, 20s), 2);
    EXPECT_EQ(read_file(said), "ormit-demo: cannot open a window: no desktop to show it on\n");
}

} // namespace
