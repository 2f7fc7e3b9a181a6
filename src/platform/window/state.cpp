#include "platform/window/state.hpp"

#include "platform/files.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace ormit::platform {

namespace {

constexpr const char* place_file = "/window";
constexpr const char* started_file = "/started";
// A file of the window's place is far shorter.
constexpr std::size_t longest_place_file = 64;
constexpr int largest_side = 4096;
constexpr int farthest_place = 100'000;

// At most size bytes of a regular file; none for anything else (a folder, a
// pipe that would never end, a device, a link to somewhere else).
std::optional<std::string> read_small_file(const std::string& path, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<std::string> text;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) <= size) {
        std::string read(size + 1, '\0');
        const ssize_t got = ::read(fd, read.data(), read.size());
        if (got >= 0 && static_cast<std::size_t>(got) <= size) {
            read.resize(static_cast<std::size_t>(got));
            text = std::move(read);
        }
    }
    ::close(fd);
    return text;
}

// The next whole number of text after one space (none before the first);
// none when it is not there or out of [lowest, highest].
std::optional<int> take_number(std::string_view& text, bool first, int lowest, int highest)
{
    if (!first) {
        if (text.empty() || text.front() != ' ')
            return std::nullopt;
        text.remove_prefix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() || value < lowest || value > highest)
        return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

bool make_folder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

} // namespace

std::string window_state_folder()
{
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        return std::string(state) + "/ormit-demo";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return std::string(home) + "/.local/state/ormit-demo";
    return {};
}

std::optional<WindowPlace> read_window_place(const std::string& folder)
{
    if (folder.empty())
        return std::nullopt;
    const std::optional<std::string> text = read_small_file(folder + place_file, longest_place_file);
    if (!text)
        return std::nullopt;
    std::string_view rest = *text;
    const auto x = take_number(rest, true, -farthest_place, farthest_place);
    const auto y = take_number(rest, false, -farthest_place, farthest_place);
    const auto width = take_number(rest, false, 1, largest_side);
    const auto height = take_number(rest, false, 1, largest_side);
    if (!x || !y || !width || !height || (rest != "\n" && !rest.empty()))
        return std::nullopt;
    return WindowPlace { *x, *y, *width, *height };
}

void write_window_place(const std::string& folder, const WindowPlace& place)
{
    if (folder.empty() || !make_folder(folder))
        return;
    // Only a plain file is replaced: never what a link points at, nor a
    // pipe or a device put in its place.
    std::error_code error;
    const auto kind = std::filesystem::symlink_status(folder + place_file, error).type();
    if (kind != std::filesystem::file_type::regular && kind != std::filesystem::file_type::not_found)
        return;
    try {
        PendingFile file(folder + place_file);
        std::fprintf(file.stream(), "%d %d %d %d\n", place.x, place.y, place.width, place.height);
        file.commit();
    } catch (const std::exception&) {
        // The next run opens at a size for the desktop.
    }
}

bool first_start(const std::string& folder)
{
    if (folder.empty())
        return false;
    const std::string marker = folder + started_file;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(marker, error)))
        return false;
    // Where no mark can be left, every start would be the first: none is.
    if (!make_folder(folder))
        return false;
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace ormit::platform
