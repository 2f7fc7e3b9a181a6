#pragma once
// The command line.

#include "app/values.hpp"
#include "platform/backend.hpp"
#include "platform/record/record.hpp"
#include "platform/shots.hpp"
#include "screen/machine.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
    std::optional<std::string> record; // a .gif, .png, .webp or .webm file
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

// The web page's parameters, "name=value" with the names of the options
// that are on the page without their dashes, read by the same rules ("name"
// or "name=" alone means what the option alone means); or the message that
// says what is wrong.
std::variant<Options, std::string> parse_parameters(const std::vector<std::string_view>& parameters);

std::string usage_line();
std::string help_text();
// The bash completion of every option and its values.
std::string bash_completion();

// How the bash completion offers an option's value.
enum class Completion : std::uint8_t {
    Words, // one of its words
    Files, // a file name with one of its endings
    Shot, // N: or end:, then a file name with one of its endings
    Anything, // nothing to offer
};

struct OptionRule;
// What one option does with its value: nothing when it is taken, else the
// message that says what is wrong.
using Setter = std::optional<std::string> (*)(Options&, std::string_view, const OptionRule&);

// One option as every entry point knows it: the parser, the help and the
// usage line (and so the manual page), the bash completion and the web
// page's parameters.
struct OptionRule {
    std::string_view name = {};
    // What the help calls its value; empty: it takes none.
    std::string_view value = {};
    // What it does, in one paragraph, which the help wraps.
    std::string_view help = {};
    // No setter: the option prints something and ends the program.
    Setter set = nullptr;
    // The value, when there is one, only after "=": alone the option means
    // this value.
    std::string_view value_alone = {};
    // Above 0: a whole number from 1 to this.
    int highest = 0;
    // The values it takes by name; for files, the endings of their names.
    std::vector<std::string> (*words)() = nullptr;
    // What the usage line calls any value it takes besides its words.
    std::string_view other = {};
    Completion completion = Completion::Words;
    // Given at most once: a second value would silently win otherwise.
    bool once = true;
    // Also a parameter of the web page.
    bool on_page = false;
    std::string_view short_name = {};
};

std::span<const OptionRule> option_rules();

} // namespace ormit::app
