#pragma once
// Programs the end-to-end tests start: with their output thrown away (or
// standard output and error into files), waited for with a time limit,
// stopped; and Xvfb on a free display number, which it reports through a
// pipe. What a test waits for, it asks for again until a generous time is up.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ormit::testing {

inline bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        if (::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

struct Child {
    std::string display; // DISPLAY, when given
    std::filesystem::path folder; // the working folder, when given
    std::string output_path; // standard output goes here, else nowhere
    std::string error_path; // standard error goes here, else nowhere
    int keep_fd = -1; // stays open in the child
    // Set to the value, or unset without one.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

inline pid_t start_child(const std::vector<std::string>& arguments, const Child& child = {})
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (!child.display.empty())
        ::setenv("DISPLAY", child.display.c_str(), 1);
    if (!child.folder.empty() && ::chdir(child.folder.c_str()) != 0)
        ::_exit(127);
    for (const auto& [name, value] : child.environment) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::freopen(child.output_path.empty() ? "/dev/null" : child.output_path.c_str(), "w", stdout);
    std::freopen(child.error_path.empty() ? "/dev/null" : child.error_path.c_str(), "w", stderr);
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != child.keep_fd)
            ::close(fd);
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// The exit status, or no value when the process has not ended in time.
inline std::optional<int> wait_for(pid_t pid, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > until)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Asks done every so often until it says yes or the time is up; whether it
// said yes.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
    std::chrono::milliseconds every = std::chrono::milliseconds(100))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

inline void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    if (!wait_for(pid, std::chrono::seconds(5))) {
        ::kill(pid, SIGKILL);
        wait_for(pid, std::chrono::seconds(5));
    }
}

class VirtualDisplay {
public:
    VirtualDisplay()
    {
        std::array<int, 2> ends {};
        if (::pipe(ends.data()) != 0)
            return;
        Child server;
        server.keep_fd = ends[1];
        m_pid = start_child(
            { "Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp" },
            server);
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
    ~VirtualDisplay() { stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return m_name; }
    // The X server goes away, and every connection to it with it.
    void stop()
    {
        testing::stop(m_pid);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

} // namespace ormit::testing
