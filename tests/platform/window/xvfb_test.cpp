// The program in a real window on a virtual X display: its window, taken
// with ImageMagick's import, must show the screen that a headless run of the
// same keys ends on, at 4:3, in the picture's four colours.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        if (::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Starts a program with its output thrown away; display, when given, is set
// as DISPLAY. keep_fd stays open in the child.
pid_t start(const std::vector<std::string>& arguments, const std::string& display = {}, int keep_fd = -1)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (!display.empty())
        ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("SDL_VIDEODRIVER");
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keep_fd)
            ::close(fd);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// The exit status, or no value when the process has not ended in time.
std::optional<int> wait_for(pid_t pid, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > until)
            return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    if (!wait_for(pid, 5s)) {
        ::kill(pid, SIGKILL);
        wait_for(pid, 5s);
    }
}

std::optional<int> run(const std::vector<std::string>& arguments, const std::string& display = {})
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

// Xvfb on a free display number, which it reports through a pipe.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        m_pid = start(
            { "Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp" }, {},
            ends[1]);
        ::close(ends[1]);
        pollfd ready { ends[0], POLLIN, 0 };
        std::string number;
        while (::poll(&ready, 1, 10000) > 0) {
            char c = 0;
            if (::read(ends[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(ends[0]);
        if (!number.empty())
            m_name = ":" + number;
    }
    ~VirtualDisplay() { stop(m_pid); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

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
    ASSERT_EQ(run({ ORMIT_DEMO_PROGRAM, "--display=headless", "--keys=\\r", "--shot=end:" + reference_png }), 0);
    ASSERT_EQ(run({ "convert", reference_png, "-depth", "8", "rgb:" + reference_rgb }), 0);
    const std::string reference = read_file(reference_rgb);
    ASSERT_EQ(reference.size(), 320U * 200U * 3U);

    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const pid_t program
        = start({ ORMIT_DEMO_PROGRAM, "--display=window", "--keys=\\r", "--speed=max", "--scale=2" }, display.name());

    // The window is 640x480; each dot of the picture covers 2 x 2.4 pixels.
    // Only the cell of the prompt's cursor may differ: the window shows it,
    // the end of the headless run has taken it away.
    const std::string window_rgb = (folder / "window.rgb").string();
    int differing = -1;
    bool four_colours = false;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(300ms);
        if (run({ "import", "-display", display.name(), "-window", "ormit-demo", "-depth", "8", "rgb:" + window_rgb })
            != 0)
            continue;
        const std::string shown = read_file(window_rgb);
        if (shown.size() != 640U * 480U * 3U)
            continue;
        differing = 0;
        four_colours = true;
        for (int dy = 0; dy < 200; ++dy) {
            for (int dx = 0; dx < 320; ++dx) {
                const auto x = static_cast<std::size_t>(2 * dx + 1);
                const auto y = static_cast<std::size_t>((2 * dy + 1) * 12 / 10);
                const std::string pixel = shown.substr((y * 640 + x) * 3, 3);
                if (pixel != reference.substr(static_cast<std::size_t>(dy * 320 + dx) * 3, 3))
                    ++differing;
                // Black, green, red and brown.
                static const std::array<std::string, 4> colours { std::string("\x00\x00\x00", 3),
                    std::string("\x00\xAA\x00", 3), std::string("\xAA\x00\x00", 3), std::string("\xAA\x55\x00", 3) };
                four_colours = four_colours && std::find(colours.begin(), colours.end(), pixel) != colours.end();
            }
        }
        if (differing <= 64)
            break;
    }
    EXPECT_GE(differing, 0) << "the window could not be taken";
    EXPECT_LE(differing, 64);
    EXPECT_TRUE(four_colours);

    // Ctrl+C in the terminal: the program ends with 130.
    ::kill(program, SIGINT);
    const std::optional<int> status = wait_for(program, 10s);
    if (!status)
        stop(program);
    EXPECT_EQ(status, 130);
    std::filesystem::remove_all(folder);
}

} // namespace
