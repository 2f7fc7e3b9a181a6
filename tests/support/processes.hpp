#pragma once
// Programs the end-to-end tests start: with their output thrown away (or
// standard output and error into files), waited for with a time limit,
// stopped; and Xvfb on a free display number, which it reports through a
// pipe. What a test waits for, it asks for again until a generous time is up.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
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
    // What the server does when its last client leaves: goes on, or ends
    // (as a bare X server of a kiosk resets then, which a client that comes
    // at that moment may find closed: ending makes that moment last).
    enum class LastClient : bool { KeepsItRunning, EndsIt };

    explicit VirtualDisplay(const std::string& screen = "1024x768x24", LastClient last = LastClient::KeepsItRunning)
    {
        std::array<int, 2> ends {};
        if (::pipe(ends.data()) != 0)
            return;
        Child server;
        server.keep_fd = ends[1];
        std::vector<std::string> arguments { "Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", screen,
            "-nolisten", "tcp" };
        arguments.emplace_back(last == LastClient::EndsIt ? "-terminate" : "-noreset");
        m_pid = start_child(arguments, server);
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
        // A server that ends with its last client is named at once: a
        // client to see it answers would end it.
        if (last == LastClient::EndsIt) {
            if (!number.empty())
                m_name = ":" + number;
            return;
        }
        // Under load a client that comes at once after the number may still
        // be turned away: the display is named once it has taken a client.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!number.empty() && !takes_a_client(number) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!number.empty() && takes_a_client(number))
            m_name = ":" + number;
    }
    ~VirtualDisplay() { stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return m_name; }
    // Whether the server has ended, or ends within limit.
    bool ends_within(std::chrono::milliseconds limit)
    {
        if (m_pid > 0 && wait_for(m_pid, limit))
            m_pid = -1;
        return m_pid <= 0;
    }
    // The X server goes away, and every connection to it with it.
    void stop()
    {
        testing::stop(m_pid);
        m_pid = -1;
    }

private:
    // Whether the server on this display number answers a client's opening
    // request (no authorisation, protocol 11.0) with success.
    static bool takes_a_client(const std::string& number)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string path = "/tmp/.X11-unix/X" + number;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        bool taken = false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const std::array<char, 12> request { 'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
            pollfd answer { fd, POLLIN, 0 };
            char status = 0;
            taken = ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())
                && ::poll(&answer, 1, 5000) > 0 && ::read(fd, &status, 1) == 1 && status == 1;
        }
        ::close(fd);
        return taken;
    }

    pid_t m_pid = -1;
    std::string m_name;
};

} // namespace ormit::testing
