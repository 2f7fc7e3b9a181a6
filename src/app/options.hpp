#pragma once
// The command line.

#include "app/values.hpp"
#include "platform/backend.hpp"
#include "platform/record/record.hpp"
#include "platform/shots.hpp"
#include "screen/machine.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ormit::app {

struct Options {
    // A back end's name; no value: the first that can run here.
    std::optional<std::string> display;
    std::vector<Key> keys;
    std::vector<platform::ShotRequest> shots;
    // No value: the back end's default.
    std::optional<Speed> speed;
    std::optional<std::string> record; // a .gif, .png or .webp file
    platform::RecordSettings recording;
    // Square: the shot holds the dots as they are (320 x 200 on the
    // graphics screen); 4:3: the picture a 4:3 recording at scale 1 shows.
    platform::RecordAspect shot_aspect = platform::RecordAspect::Square;
    platform::BackendSettings backend;
    // Seconds a prompt waits before Return is typed for nobody; no value: off.
    std::optional<int> attract_seconds;
    // Seconds without a key at a prompt after which the unattended mode
    // that a person's key ended comes back.
    int attract_return_seconds = 60;
    // Cycles before the program ends by itself; 0: no end.
    long cycles = 0;
    // The monitor every display shows the picture on.
    platform::MonitorLook look;
    // Whether shots and recordings take the look's colours too (else the
    // adapter's own).
    bool files_follow_look = false;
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
