/*
 * Writes files so that a failure midway leaves what stood at the target as it was. The path is
 * first followed through its symbolic links, the bytes go to a temporary in the folder of the file
 * found, and a commit closes that and renames it over the target. Until the commit the destructor
 * drops the temporary, so leaving early by return or exception needs no cleanup from the caller.
 * Errors are thrown with the path the caller gave, not the one the links led to.
 */
#include "platform/files.hpp"

#include "platform/utf8.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ormit::platform {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why)
{
    throw PlatformError("cannot write " + shown_text(path) + ": " + why);
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

bool name_ends_with(std::string_view path, std::string_view ending)
{
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.size() <= ending.size())
        return false;
    const std::string_view tail = name.substr(name.size() - ending.size());
    // Only the path's side is lowered, which is why ending must come in lower case. The cast keeps
    // bytes above 127 from reaching tolower as negative values.
    return std::equal(tail.begin(), tail.end(), ending.begin(),
        [](char c, char lower) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

std::string write_target(const std::string& path)
{
    std::string target = path;
    // As many links as the system itself follows.
    for (int links = 0;; ++links) {
        struct stat status {};
        if (::lstat(target.c_str(), &status) != 0)
            return target; // not there yet: it is made
        if (S_ISREG(status.st_mode))
            return target;
        if (S_ISDIR(status.st_mode))
            refuse(path, "it is a folder");
        if (!S_ISLNK(status.st_mode))
            refuse(path, "it is not a plain file (a FIFO, a device or a socket)");
        // Forty links are followed; a forty-first counts as a loop.
        if (links >= 40)
            refuse(path, "its symbolic links go round in a loop");
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0)
            refuse(path, std::strerror(errno));
        link.resize(static_cast<std::size_t>(length));
        // A relative link counts from the folder that holds the link, not from the current one:
        // "shots/a.png" linking to "b.png" leads to "shots/b.png".
        if (link.front() != '/')
            link.insert(0, folder_of(target));
        target = std::move(link);
    }
}

PendingFile::PendingFile(const std::string& path)
    : m_path(path)
    , m_target(write_target(path))
    , m_temporary(m_target + ".tmp" + std::to_string(::getpid()))
{
    // A file replaced keeps its permissions (the rename would give it the
    // temporary's); one its owner made read-only is refused, as cp does,
    // whoever runs the program.
    struct stat status {};
    const bool replaced = ::stat(m_target.c_str(), &status) == 0;
    if (replaced && (status.st_mode & S_IWUSR) == 0)
        refuse(m_path, "it is read-only");
    const mode_t mode = replaced ? status.st_mode & 0777 : 0666;
    // The process number in the name keeps two processes writing the same target apart; O_TRUNC
    // empties a leftover of the same name.
    const int descriptor = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (descriptor < 0)
        refuse(m_path, std::strerror(errno));
    // The umask narrowed what open gave; the old file's bits are set whole.
    if (replaced && ::fchmod(descriptor, mode) != 0) {
        // No destructor runs when a constructor throws, so the descriptor and the temporary are
        // dropped by hand here. The error is saved first because close and remove may overwrite
        // errno.
        const int error = errno;
        ::close(descriptor);
        std::remove(m_temporary.c_str());
        refuse(m_path, std::strerror(error));
    }
    m_file = ::fdopen(descriptor, "wb");
    if (m_file == nullptr) {
        const int error = errno;
        ::close(descriptor);
        std::remove(m_temporary.c_str());
        refuse(m_path, std::strerror(error));
    }
}

PendingFile::~PendingFile()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        std::remove(m_temporary.c_str());
    }
}

// Goes on to close the stream even after a failure, but tells the first error and renames only
// when there was none. To be called once: the stream is gone afterwards.
void PendingFile::commit()
{
    // The stream remembers that an earlier write failed but not why, so EIO serves as the reason.
    int error = std::ferror(m_file) != 0 ? EIO : 0;
    if (std::fflush(m_file) != 0 && error == 0)
        error = errno;
    if (std::fclose(m_file) != 0 && error == 0)
        error = errno;
    // From here the destructor does nothing, so a failure below has to remove the temporary
    // itself.
    m_file = nullptr;
    if (error == 0 && std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        std::remove(m_temporary.c_str());
        refuse(m_path, std::strerror(error));
    }
}

void write_file(const std::string& path, const std::string& bytes)
{
    PendingFile file(path);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size())
        refuse(path, std::strerror(errno));
    file.commit();
}

std::string written_line(const WrittenFile& file)
{
    const bool recording = file.kind == WrittenFile::Kind::Recording;
    std::string line = std::string(recording ? "recording" : "shot") + " written to " + shown_text(file.path) + ", "
        + std::to_string(file.width) + " \u00D7 " + std::to_string(file.height)
        + (file.unit == WrittenFile::Unit::Pixels ? " pixels" : " characters");
    if (recording)
        line += ", " + std::to_string(file.frames) + (file.frames == 1 ? " frame" : " frames");
    return line;
}

void check_writable(const std::string& path)
{
    // Made and dropped: the temporary goes again.
    PendingFile file(path);
}

} // namespace ormit::platform
