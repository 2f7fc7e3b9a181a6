// The program in terminals that draw pixels, on a virtual X display: xterm
// in its VT340 mode (sixel) and kitty (its graphics protocol, drawn with
// software OpenGL). A screenshot of the terminal's window (ImageMagick's
// import) must show the still picture at 4:3 in its four colours, at a
// whole scale, in the middle of the window; N and Ctrl+C must give the
// terminal back. Each terminal runs a small script that records the
// terminal's settings, runs the program, records its exit status and the
// settings again, then waits. Without Xvfb, ImageMagick, xdotool or the
// terminal, the tests are skipped.

#include "support/processes.hpp"
#include "support/screenshots.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ormit::testing::on_path;
using ormit::testing::stop;
using ormit::testing::VirtualDisplay;
using ormit::testing::wait_for;

// The terminals use software OpenGL and tell the program nothing of an
// outer multiplexer.
pid_t start(const std::vector<std::string>& arguments, const std::string& display, const fs::path& folder)
{
    ormit::testing::Child child;
    child.display = display;
    child.folder = folder;
    child.environment = { { "LIBGL_ALWAYS_SOFTWARE", "1" }, { "TMUX", std::nullopt }, { "COLORTERM", std::nullopt } };
    return ormit::testing::start_child(arguments, child);
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::string output_of(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    std::array<char, 4096> buffer {};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), count);
    ::pclose(pipe);
    return output;
}

std::optional<std::string> read_line_file(const fs::path& path)
{
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line) || in.eof())
        return std::nullopt; // not written completely yet
    return line;
}

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::array<std::uint8_t, 3> at(int x, int y) const
    {
        const std::size_t p
            = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return { rgb[p], rgb[p + 1], rgb[p + 2] };
    }
};

// A binary PPM (P6, 8 bits), as ImageMagick writes it.
Image read_ppm(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    Image image;
    std::string magic;
    int maximum = 0;
    const auto number = [&](int& value) {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        in >> value;
    };
    in >> magic;
    if (magic != "P6")
        return {};
    number(image.width);
    number(image.height);
    number(maximum);
    in.get();
    image.rgb.resize(static_cast<std::size_t>(image.width * image.height) * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    if (maximum != 255 || !in)
        return {};
    return image;
}

// Green, red or brown, not black, grey or white (a terminal's own border).
bool coloured(std::array<std::uint8_t, 3> rgb)
{
    return std::max({ rgb[0], rgb[1], rgb[2] }) - std::min({ rgb[0], rgb[1], rgb[2] }) > 60;
}

bool near(std::array<std::uint8_t, 3> a, std::array<std::uint8_t, 3> b)
{
    // Sixel colours are whole percents: 170 may come back as 171.
    for (std::size_t c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) > 3)
            return false;
    }
    return true;
}

struct Found {
    int scale = 0;
    int left = 0;
    int top = 0;
    int matching_percent = 0;
};

// Where the still picture (320 x 200, stretched to 4:3) shows in a
// screenshot: the box of what is coloured gives the scale and the place,
// then every pixel of the picture there is compared.
Found find_picture(const Image& shot, const Image& still)
{
    const auto box = [](const Image& image, int& left, int& top, int& right, int& bottom) {
        left = image.width;
        top = image.height;
        right = -1;
        bottom = -1;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (coloured(image.at(x, y))) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
    };
    int sl = 0, st = 0, sr = 0, sb = 0, pl = 0, pt = 0, pr = 0, pb = 0;
    box(shot, sl, st, sr, sb);
    box(still, pl, pt, pr, pb);
    if (sr < 0 || pr < 0)
        return {};
    Found found;
    found.scale = static_cast<int>(std::lround(static_cast<double>(sr - sl + 1) / (pr - pl + 1)));
    if (found.scale < 1)
        return {};
    const int height = 240 * found.scale;
    // The shown row of the picture's first row that is not black.
    found.left = sl - pl * found.scale;
    found.top = st - (pt * height + 199) / 200;
    long matching = 0;
    long compared = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 320 * found.scale; ++x) {
            const int sx = found.left + x;
            const int sy = found.top + y;
            ++compared;
            if (sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height
                && near(shot.at(sx, sy), still.at(x / found.scale, y * 200 / height)))
                ++matching;
        }
    }
    found.matching_percent = static_cast<int>(matching * 100 / compared);
    return found;
}

struct TerminalKind {
    const char* name;
    const char* program;
    const char* window_class;
    std::vector<std::string> command; // then the script to run
};

const TerminalKind xterm_vt340 { "xterm", "xterm", "xterm",
    { "xterm", "-ti", "vt340", "-xrm", "XTerm*decTerminalID: vt340", "-xrm", "XTerm*numColorRegisters: 256",
        "-geometry", "110x45+0+0", "-e" } };
const TerminalKind kitty { "kitty", "kitty", "kitty",
    { "kitty", "--config", "NONE", "-o", "remember_window_size=no", "-o", "initial_window_width=900", "-o",
        "initial_window_height=680" } };

class GraphicsTerminal {
public:
    explicit GraphicsTerminal(const TerminalKind& kind, const std::string& display)
        : m_display(display)
    {
        std::string pattern = (fs::temp_directory_path() / "ormit-graphics-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        m_folder = pattern;
        {
            std::ofstream script(m_folder / "run.sh");
            script << "tty > tty\n";
            script << "stty -g > before\n";
            // At a twentieth of the pace the still picture stays for some
            // 50 s before the animation has moved enough of it to tell: a
            // terminal and screenshots slowed down by a busy machine still
            // find it, at both sizes.
            script << "'" << ORMIT_DEMO_PROGRAM << "' --display=terminal --speed=0.05\n";
            script << "echo $? > status\n";
            script << "stty -g > after\n";
            script << "exec sleep 600\n";
        }
        std::vector<std::string> command = kind.command;
        command.insert(command.end(), { "sh", "run.sh" });
        // A terminal that shows no window in time (a machine under load) is
        // started once more.
        for (int attempt = 0; attempt < 2 && m_window.empty(); ++attempt) {
            if (attempt > 0)
                stop(m_pid);
            m_pid = start(command, display, m_folder);
            wait_until(
                [&] {
                    m_window = output_of("DISPLAY=" + display + " xdotool search --onlyvisible --class "
                        + kind.window_class + " 2>/dev/null");
                    m_window = m_window.substr(0, m_window.find('\n'));
                    return !m_window.empty();
                },
                30s);
        }
    }
    ~GraphicsTerminal()
    {
        stop(m_pid);
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    GraphicsTerminal(const GraphicsTerminal&) = delete;
    GraphicsTerminal& operator=(const GraphicsTerminal&) = delete;

    bool has_window() const { return !m_window.empty(); }
    void resize(int width, int height) const
    {
        output_of("DISPLAY=" + m_display + " xdotool windowsize --sync " + m_window + " " + std::to_string(width) + " "
            + std::to_string(height) + " 2>&1");
    }
    void keys(const std::string& keys) const
    {
        // Focused, the window gets the keys as typed (xterm ignores keys
        // sent to it otherwise).
        output_of("DISPLAY=" + m_display + " xdotool windowfocus --sync " + m_window + " key --window " + m_window + " "
            + keys + " 2>&1");
    }
    Image shot() const
    {
        const fs::path path = m_folder / "shot.ppm";
        output_of("DISPLAY=" + m_display + " import -window " + m_window + " -depth 8 '" + path.string() + "' 2>&1");
        return read_ppm(path);
    }
    std::optional<std::string> file(const std::string& name) const { return read_line_file(m_folder / name); }
    std::optional<std::string> wait_for_file(const std::string& name, std::chrono::milliseconds limit) const
    {
        wait_until([&] { return file(name).has_value(); }, limit);
        return file(name);
    }
    const fs::path& folder() const { return m_folder; }
    // Waits until the program has taken the terminal: its settings are no
    // longer those the script found. Keys typed from then on reach it, also
    // while it asks the terminal what it can do.
    bool wait_for_program(std::chrono::milliseconds limit) const
    {
        const std::optional<std::string> before = wait_for_file("before", limit);
        const std::optional<std::string> tty = file("tty");
        if (!before || !tty)
            return false;
        return wait_until(
            [&] {
                std::string now = output_of("stty -g < '" + *tty + "' 2>/dev/null");
                now = now.substr(0, now.find('\n'));
                return !now.empty() && now != *before;
            },
            limit);
    }

private:
    std::string m_display;
    fs::path m_folder;
    pid_t m_pid = -1;
    std::string m_window;
};

// The still picture as the program draws it, from a run with no display.
Image still_picture(const fs::path& folder)
{
    const fs::path png = folder / "still.png";
    const fs::path ppm = folder / "still.ppm";
    output_of("'" + std::string(ORMIT_DEMO_PROGRAM) + "' --display=headless --keys='\\r' --shot=1:'" + png.string()
        + "' >/dev/null 2>&1");
    output_of("convert '" + png.string() + "' -depth 8 '" + ppm.string() + "' 2>&1");
    return read_ppm(ppm);
}

const TerminalKind& terminal_named(const std::string& name) { return name == "xterm" ? xterm_vt340 : kitty; }

class GraphicsTerminalTest : public ::testing::TestWithParam<std::string> {
protected:
    const TerminalKind& kind() const { return terminal_named(GetParam()); }
    void SetUp() override
    {
        for (const char* tool : { "Xvfb", "import", "convert", "xdotool", kind().program }) {
            if (!on_path(tool))
                GTEST_SKIP() << tool << " is missing; scripts/setup.sh --tests installs it";
        }
    }
};

TEST_P(GraphicsTerminalTest, ShowsTheStillPictureInPixelsAtFourToThreeAndGivesTheTerminalBack)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    GraphicsTerminal terminal(kind(), display.name());
    ASSERT_TRUE(terminal.has_window()) << kind().name << " shows no window";
    const Image still = still_picture(terminal.folder());
    ASSERT_EQ(still.width, 320) << "no still picture from the headless run";
    ASSERT_TRUE(terminal.wait_for_program(20s)) << "the program does not take the terminal";
    terminal.keys("Return");

    // The window holds scale 2 (660 x 585 or 900 x 680 pixels), then, made
    // larger, scale 3: the picture is removed and drawn again.
    for (const int scale : { 2, 3 }) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        if (scale == 3)
            terminal.resize(1000, 760);
        Found found;
        Image shot;
        const bool shown = wait_until(
            [&] {
                shot = terminal.shot();
                found = find_picture(shot, still);
                return found.matching_percent >= 97 && found.scale == scale;
            },
            40s);
        EXPECT_TRUE(shown) << "the still picture does not show: scale " << found.scale << " at " << found.left << ", "
                           << found.top << ", " << found.matching_percent << " % of its pixels, in a window of "
                           << shot.width << " x " << shot.height;
        if (!shown)
            break;
        ormit::testing::keep_screenshot((terminal.folder() / "shot.ppm").string(),
            std::string("terminal-") + kind().name + "-scale-" + std::to_string(scale));
        // Centred: the terminal's text area may have a border of a few
        // pixels, and sixel keeps the bottom row free.
        const int width = 320 * found.scale;
        const int height = 240 * found.scale;
        EXPECT_LE(std::abs(2 * found.left + width - shot.width), 24) << "the picture is not in the middle";
        EXPECT_LE(std::abs(2 * found.top + height - shot.height), 48) << "the picture is not in the middle";
    }

    terminal.keys("ctrl+c");
    EXPECT_EQ(terminal.wait_for_file("status", 10s), "130") << "Ctrl+C ends the program as an interrupt";
    EXPECT_EQ(terminal.wait_for_file("after", 5s), terminal.file("before")) << "the terminal's settings are back";
    // The terminal draws its window some time after the bytes that removed
    // the picture came (kitty at its next frame, in software).
    long left = 0;
    wait_until(
        [&] {
            const Image after = terminal.shot();
            left = after.width > 0 ? 0 : -1;
            for (int y = 0; y < after.height; ++y) {
                for (int x = 0; x < after.width; ++x)
                    left += coloured(after.at(x, y)) ? 1 : 0;
            }
            return left == 0;
        },
        20s);
    EXPECT_EQ(left, 0) << "the picture is gone once the terminal is given back";
}

TEST_P(GraphicsTerminalTest, NAtTheFirstPromptEndsAndGivesTheTerminalBack)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    GraphicsTerminal terminal(kind(), display.name());
    ASSERT_TRUE(terminal.has_window()) << kind().name << " shows no window";
    ASSERT_TRUE(terminal.wait_for_program(20s)) << "the program does not take the terminal";
    terminal.keys("n Return");
    EXPECT_EQ(terminal.wait_for_file("status", 10s), "0");
    EXPECT_EQ(terminal.wait_for_file("after", 5s), terminal.file("before")) << "the terminal's settings are back";
}

// In tmux, which passes no pixels on, inside xterm: the still picture in
// half blocks, in its colours over most of the window.
TEST(TmuxInXtermTest, ShowsTheStillPictureInHalfBlocks)
{
    for (const char* tool : { "Xvfb", "import", "convert", "xdotool", "xterm", "tmux" }) {
        if (!on_path(tool))
            GTEST_SKIP() << tool << " is missing; scripts/setup.sh --tests installs it";
    }
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const std::string server = "ormit-shot-" + std::to_string(::getpid());
    const TerminalKind tmux_in_xterm { "tmux", "xterm", "xterm",
        { "env", "-u", "TMUX", "xterm", "-geometry", "110x45+0+0", "-e", "tmux", "-L", server, "-f", "/dev/null",
            "new-session" } };
    long shares[3] = {};
    {
        GraphicsTerminal terminal(tmux_in_xterm, display.name());
        ASSERT_TRUE(terminal.has_window()) << "xterm shows no window";
        ASSERT_TRUE(terminal.wait_for_file("before", 20s).has_value());
        std::this_thread::sleep_for(1s);
        terminal.keys("Return");
        // Green, red and brown each fill a part of the window.
        constexpr std::array<std::array<std::uint8_t, 3>, 3> colours { { { 0, 170, 0 }, { 170, 0, 0 },
            { 170, 85, 0 } } };
        const auto close = [](std::array<std::uint8_t, 3> a, std::array<std::uint8_t, 3> b) {
            for (std::size_t c = 0; c < 3; ++c) {
                if (std::abs(a[c] - b[c]) > 12)
                    return false;
            }
            return true;
        };
        const bool shown = wait_until(
            [&] {
                const Image shot = terminal.shot();
                if (shot.width == 0)
                    return false;
                for (std::size_t k = 0; k < colours.size(); ++k) {
                    long count = 0;
                    for (int y = 0; y < shot.height; ++y)
                        for (int x = 0; x < shot.width; ++x)
                            count += close(shot.at(x, y), colours[k]) ? 1 : 0;
                    shares[k] = count * 1000 / (static_cast<long>(shot.width) * shot.height);
                }
                return std::all_of(std::begin(shares), std::end(shares), [](long share) { return share >= 10; });
            },
            40s);
        EXPECT_TRUE(shown) << "per mille green, red, brown: " << shares[0] << ", " << shares[1] << ", " << shares[2];
        ormit::testing::keep_screenshot((terminal.folder() / "shot.ppm").string(), "terminal-tmux-in-xterm");
    }
    output_of("tmux -L " + server + " kill-server 2>&1");
}

INSTANTIATE_TEST_SUITE_P(Terminals, GraphicsTerminalTest, ::testing::Values("xterm", "kitty"),
    [](const ::testing::TestParamInfo<std::string>& terminal) { return terminal.param; });

} // namespace
