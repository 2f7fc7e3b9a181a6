#pragma once
// The command line.

#include "platform/shots.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ormit::app {

enum class DisplayChoice { Auto, Headless, Terminal, Window };
// The shape of the display in a window: the original monitor's 4:3, or
// square pixels of the four-colour picture.
enum class AspectChoice { FourThree, Square };

struct Options {
    DisplayChoice display = DisplayChoice::Auto;
    std::optional<std::string> keys;
    std::vector<platform::ShotRequest> shots;
    // 0: as fast as possible; no value: the back end's default.
    std::optional<double> speed;
    std::optional<std::string> record; // a GIF file
    int record_scale = 1;
    AspectChoice aspect = AspectChoice::FourThree;
    std::optional<int> window_scale;
};

// What to do instead of running: print text and exit with a status.
struct Exit {
    int status = 0;
    std::string message; // to standard output when status is 0, else to standard error
};

std::variant<Options, Exit> parse_options(int argc, const char* const* argv);

std::string usage_line();
std::string help_text();

} // namespace ormit::app
