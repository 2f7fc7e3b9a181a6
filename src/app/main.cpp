// Reads the options, chooses a back end, runs the demonstration and returns
// its exit status.

#include "app/options.hpp"
#include "demo/demo.hpp"
#include "platform/headless/headless.hpp"
#include "platform/host.hpp"
#include "platform/picture.hpp"
#include "platform/shots.hpp"

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace ormit;

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "ormit-demo: %s\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const auto parsed = app::parse_options(argc, argv);
    if (const auto* exit = std::get_if<app::Exit>(&parsed)) {
        std::fputs(exit->message.c_str(), exit->status == 0 ? stdout : stderr);
        return exit->status;
    }
    const app::Options& options = std::get<app::Options>(parsed);

    std::unique_ptr<platform::Frontend> frontend;
    double default_speed = 1.0;
    switch (options.display) {
    case app::DisplayChoice::Headless:
        try {
            frontend = std::make_unique<platform::HeadlessFrontend>(platform::parse_keys(options.keys.value_or("")));
        } catch (const std::invalid_argument& error) {
            fail(std::string("bad keys: ") + error.what());
            std::fputs(app::usage_line().c_str(), stderr);
            return 2;
        }
        default_speed = 0.0;
        break;
    case app::DisplayChoice::Terminal:
        return fail("this build has no terminal back end; choose --display=headless");
    case app::DisplayChoice::Window:
        return fail("this build has no window back end; choose --display=headless");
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

    platform::Host host(*frontend, platform::PaceSettings { options.speed.value_or(default_speed), {} });
    platform::ShotWriter shots(options.shots);
    host.watch(shots);
    Screen screen(host);
    demo::Demo demo(screen);
    int status = frontend->exit_status(demo.run());
    for (const std::string& failure : shots.failures())
        status = fail(failure);
    return status;
}
