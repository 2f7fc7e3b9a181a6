#include "platform/files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace ormit::platform {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::unique_ptr<std::FILE, FileCloser> open_temporary(const std::string& temporary, const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
    if (!file)
        throw PlatformError("cannot write " + path + ": " + std::strerror(errno));
    return file;
}

} // namespace

std::string temporary_name(const std::string& path) { return path + ".tmp" + std::to_string(::getpid()); }

void commit(const std::string& temporary, const std::string& path)
{
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        throw PlatformError("cannot write " + path + ": " + std::strerror(error));
    }
}

void write_file(const std::string& path, const std::string& bytes)
{
    const std::string temporary = temporary_name(path);
    int error = 0;
    {
        auto file = open_temporary(temporary, path);
        if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || std::fflush(file.get()) != 0)
            error = errno;
        if (std::fclose(file.release()) != 0 && error == 0)
            error = errno;
    }
    if (error != 0) {
        std::remove(temporary.c_str());
        throw PlatformError("cannot write " + path + ": " + std::strerror(error));
    }
    commit(temporary, path);
}

void check_writable(const std::string& path)
{
    const std::string temporary = temporary_name(path);
    auto file = open_temporary(temporary, path);
    file.reset();
    std::remove(temporary.c_str());
}

} // namespace ormit::platform
