// Reads the options, chooses a back end, runs the demonstration and returns
// its exit status.

#include "app/options.hpp"
#include "demo/demo.hpp"
#include "platform/headless/headless.hpp"
#include "platform/host.hpp"
#include "platform/picture.hpp"
#include "platform/record/record.hpp"
#include "platform/shots.hpp"
#ifdef ORMIT_TERMINAL
#include "platform/terminal/terminal.hpp"
#endif
#ifdef ORMIT_WINDOW
#include "platform/window/window.hpp"
#endif

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <vector>

using namespace ormit;

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "ormit-demo: %s\n", message.c_str());
    return 2;
}

// --display=auto: the window when there is a desktop, else the terminal when
// standard input and output are one; Auto when neither.
app::DisplayChoice automatic_display()
{
#ifdef ORMIT_WINDOW
    if (platform::window_display_available())
        return app::DisplayChoice::Window;
#endif
#ifdef ORMIT_TERMINAL
    if (::isatty(STDIN_FILENO) != 0 && ::isatty(STDOUT_FILENO) != 0)
        return app::DisplayChoice::Terminal;
#endif
    return app::DisplayChoice::Auto;
}

int run(int argc, char** argv)
{
    const auto parsed = app::parse_options(argc, argv);
    if (const auto* exit = std::get_if<app::Exit>(&parsed)) {
        std::fputs(exit->message.c_str(), exit->status == 0 ? stdout : stderr);
        return exit->status;
    }
    const auto& options = std::get<app::Options>(parsed);

    std::vector<platform::Key> keys;
    try {
        keys = platform::parse_keys(options.keys.value_or(""));
    } catch (const std::invalid_argument& error) {
        fail(std::string("bad keys: ") + error.what());
        std::fputs(app::usage_line().c_str(), stderr);
        return 2;
    }

    std::unique_ptr<platform::Frontend> frontend;
    double default_speed = 1.0;
    const app::DisplayChoice display
        = options.display == app::DisplayChoice::Auto ? automatic_display() : options.display;
    switch (display) {
    case app::DisplayChoice::Headless:
        frontend = std::make_unique<platform::HeadlessFrontend>(keys);
        default_speed = 0.0;
        break;
    case app::DisplayChoice::Terminal:
#ifdef ORMIT_TERMINAL
        if (!platform::terminal_available())
            return fail("--display=terminal needs standard input and output to be a terminal");
        frontend = std::make_unique<platform::TerminalFrontend>(keys);
        break;
#else
        return fail("this build has no terminal back end; choose --display=headless");
#endif
    case app::DisplayChoice::Window:
#ifdef ORMIT_WINDOW
        try {
            platform::WindowSettings settings;
            settings.shape = options.aspect == app::AspectChoice::Square ? platform::DisplayShape::Square
                                                                         : platform::DisplayShape::FourThree;
            if (options.window_scale)
                settings.size = platform::window_size_for_scale(*options.window_scale, settings.shape);
            settings.keys = keys;
            frontend = std::make_unique<platform::WindowFrontend>(std::move(settings));
        } catch (const platform::WindowError& error) {
            return fail(error.what());
        }
        break;
#else
        return fail("this build has no window back end; choose --display=headless");
#endif
    case app::DisplayChoice::Auto:
        return fail("no window or terminal to show the demonstration in; choose --display=headless");
    }

    for (const platform::ShotRequest& shot : options.shots) {
        try {
            platform::check_writable(shot.path);
        } catch (const platform::FileError& error) {
            return fail(error.what());
        }
    }
    std::optional<platform::GifRecorder> recorder;
    if (options.record) {
        try {
            platform::check_writable(*options.record);
        } catch (const platform::FileError& error) {
            return fail(error.what());
        }
        recorder.emplace(*options.record, options.record_scale);
    }

    platform::Host host(*frontend, platform::PaceSettings { options.speed.value_or(default_speed), {} });
    platform::ShotWriter shots(options.shots);
    host.watch(shots);
    if (recorder)
        host.watch(*recorder);
    Screen screen(host);
    demo::Demo demo(screen);
    int status = frontend->exit_status(demo.run());
    for (const std::string& failure : shots.failures())
        status = fail(failure);
    if (recorder) {
        for (const std::string& failure : recorder->failures())
            status = fail(failure);
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Whatever the program does not report itself (memory running out, a
    // display failing) still unwinds, so that the terminal or the window is
    // given back, and ends with a message instead of an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        return fail(error.what());
    } catch (...) {
        return fail("stopped by an unexpected failure");
    }
}
