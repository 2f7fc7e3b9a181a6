// The program in a web page. The page's script passes the URL's parameters
// as arguments "name=value" (keys, speed, attract, cycles, monitor,
// palette); main
// reads them, runs the
// demonstration on the page's back end and tells the page how it ended.

#include "app/key_script.hpp"
#include "app/values.hpp"
#include "demo/demo.hpp"
#include "platform/host.hpp"
#include "platform/web/web.hpp"
#include "screen/screen.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using namespace ormit;

namespace {

struct Settings {
    std::vector<Key> keys;
    platform::UnattendedSettings unattended;
    platform::MonitorLook look;
};

// The settings, or what is wrong with a parameter.
std::variant<Settings, std::string> settings_of(const std::vector<std::string_view>& parameters)
{
    Settings settings;
    std::vector<std::string_view> given;
    for (const std::string_view parameter : parameters) {
        const std::size_t equals = parameter.find('=');
        const std::string_view name = parameter.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? "" : parameter.substr(equals + 1);
        // As on the command line, where each of these options is taken once:
        // a second value would silently win otherwise.
        if (std::find(given.begin(), given.end(), name) != given.end())
            return "--" + std::string(name) + " is given twice";
        given.push_back(name);
        if (name == "keys") {
            auto keys = app::parse_key_script(value);
            if (auto* message = std::get_if<std::string>(&keys))
                return "bad keys: " + *message;
            settings.keys = std::get<std::vector<Key>>(std::move(keys));
        } else if (name == "speed") {
            const auto speed = app::speed_of(value);
            if (!speed)
                return "bad speed '" + std::string(value) + "' (write original, max or a factor from 0.01 to 1000)";
            platform::tell_page_speed(speed->pacing == platform::Pacing::Unlimited ? 0.0 : speed->factor);
        } else if (name == "attract") {
            // attract alone: at every prompt nobody answers in 5 s, Return.
            const auto seconds = value.empty() ? std::optional<int> { 5 } : app::whole_number(value, 3600);
            if (!seconds)
                return "bad attract time '" + std::string(value) + "' (write a whole number of seconds from 1 to 3600)";
            settings.unattended.answer_after_us = static_cast<platform::EmulatedUs>(*seconds) * 1'000'000;
        } else if (name == "cycles") {
            const auto cycles = app::whole_number(value, 3600);
            if (!cycles)
                return "bad number of cycles '" + std::string(value) + "' (write a whole number from 1 to 3600)";
            settings.unattended.cycles = *cycles;
        } else if (name == "monitor") {
            const auto monitor = app::monitor_of(value);
            if (!monitor)
                return "unknown monitor '" + std::string(value) + "' (choose colour, green, amber or white)";
            settings.look.monitor = *monitor;
        } else if (name == "palette") {
            const auto colour6 = app::colour6_of(value);
            if (!colour6)
                return "unknown palette '" + std::string(value) + "' (choose brown or dark-yellow)";
            settings.look.colour6 = *colour6;
        } else {
            return "unknown parameter '" + std::string(name) + "'";
        }
    }
    return settings;
}

int run(const std::vector<std::string_view>& parameters)
{
    const auto parsed = settings_of(parameters);
    if (const auto* message = std::get_if<std::string>(&parsed)) {
        platform::tell_page_failed(*message);
        return 2;
    }
    platform::PageClock clock;
    platform::PageFrontend frontend(clock);
    // The page's clock carries the speed, which the visitor may change at
    // any time: the Host keeps to it at the factor 1.
    const Settings& settings = std::get<Settings>(parsed);
    platform::Host host(frontend, platform::PaceSettings {}, settings.keys, &clock);
    host.run_unattended(settings.unattended);
    host.show_in(platform::look_palette(settings.look));
    platform::PageWatcher watcher(frontend);
    host.watch(watcher);
    Screen screen(host);
    demo::Demo demo(screen);
    const int status = demo.run();
    platform::tell_page_ended(status);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        platform::tell_page_failed(error.what());
    } catch (...) {
        platform::tell_page_failed("stopped by an unexpected failure");
    }
    return 2;
}
