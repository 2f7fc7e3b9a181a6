// The program in a web page. The page's script passes the URL's parameters
// as arguments "name=value", named as the options that are on the page
// (keys, speed, attract, cycles, monitor, palette, crt) and read by the same
// rules; main runs the demonstration on the page's back end and tells the
// page how it ended.

#include "app/options.hpp"
#include "demo/demo.hpp"
#include "platform/host.hpp"
#include "platform/web/web.hpp"
#include "screen/screen.hpp"

#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using namespace ormit;

namespace {

int run(const std::vector<std::string_view>& parameters)
{
    const auto parsed = app::parse_parameters(parameters);
    if (const auto* message = std::get_if<std::string>(&parsed)) {
        platform::tell_page_failed(*message);
        return 2;
    }
    const auto& options = std::get<app::Options>(parsed);
    platform::PaceSettings pace;
    if (options.speed) {
        pace.pacing = options.speed->pacing;
        pace.speed_factor = options.speed->factor;
        platform::tell_page_speed(pace.pacing == platform::Pacing::Unlimited ? 0.0 : pace.speed_factor);
    }
    platform::UnattendedSettings unattended;
    if (options.attract_seconds)
        unattended.answer_after_us = static_cast<platform::EmulatedUs>(*options.attract_seconds) * 1'000'000;
    unattended.cycles = options.cycles;
    platform::PageClock clock;
    platform::PageFrontend frontend(clock);
    // The Host keeps the pace on the page's clock; the page's pause and speed
    // reach it as its controls, as the window's keys do.
    platform::Host host(frontend, pace, options.keys, &clock);
    clock.hand_controls_to(host);
    host.run_unattended(unattended);
    host.show_in(platform::look_palette(options.look));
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
