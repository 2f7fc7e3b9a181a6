// The window back end as the program lists it. SDL and the 50-odd libraries
// it brings are loaded only when the window is asked for or looked for:
// the back end proper is a module, ormit-window.so, found beside the
// program (installed: ../lib/ormit-demo/modules/, in the build tree:
// ../platform/window/) and loaded on first use. A program that has the back
// end linked in (its tests) uses that instead.

#include "platform/backend.hpp"
#include "platform/error.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string>

extern "C" const ormit::platform::Backend* ormit_window_module_backend() __attribute__((weak));

namespace ormit::platform {

namespace {

using Entry = const Backend* (*)();

// The folder of the running program, with its slash.
std::string program_folder()
{
    std::array<char, PATH_MAX> path {};
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return {};
    const std::string program(path.data(), static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/') + 1);
}

struct Loaded {
    const Backend* backend = nullptr;
    std::string failure;
};

const Loaded& loaded()
{
    static const Loaded module = [] {
        if (ormit_window_module_backend != nullptr)
            return Loaded { ormit_window_module_backend(), {} };
        const std::string folder = program_folder();
        std::string failure = "the window's module ormit-window.so is not beside the program";
        for (const char* place :
            { "../lib/ormit-demo/modules/ormit-window.so", "../platform/window/ormit-window.so" }) {
            const std::string path = folder + place;
            if (::access(path.c_str(), F_OK) != 0)
                continue;
            void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                failure = std::string("cannot load the window's module: ") + ::dlerror();
                break;
            }
            // Kept loaded for the life of the program: the window lives in it.
            if (auto* entry = reinterpret_cast<Entry>(::dlsym(handle, "ormit_window_module_backend")))
                return Loaded { entry(), {} };
            failure = "the window's module " + path + " has no back end in it";
            break;
        }
        return Loaded { nullptr, failure };
    }();
    return module;
}

} // namespace

const Backend& window_backend()
{
    static const Backend backend { "window",
        [] { return loaded().backend != nullptr && loaded().backend->available_here(); }, Pacing::Timed,
        [](const BackendSettings& settings) -> std::unique_ptr<Frontend> {
            if (loaded().backend == nullptr)
                throw PlatformError("cannot open a window: " + loaded().failure);
            return loaded().backend->make(settings);
        } };
    return backend;
}

} // namespace ormit::platform
