// The command line with any arguments: the input is the arguments, each
// ended by a zero byte.
//
// The parser must never fail in any other way than with its own message: a
// refusal is status 2 and one line that starts with the program's name,
// followed by the usage. A command line it takes, printed back as arguments,
// must parse to the same options, and the keys of --keys printed back as a
// script to the same keys.

#include "app/key_script.hpp"
#include "app/options.hpp"
#include "harness/fuzz_check.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace ormit::fuzz {

namespace {

// Writes the options out as a full command line for the second parse. An optional value gets an
// argument only when it is set, while settings that have a default are written even when they hold
// it, so their comparison does not lean on what the parser fills in. A new option must be added
// both here and in same, or the round trip does not cover it.
std::vector<std::string> arguments_of(const app::Options& options)
{
    std::vector<std::string> out;
    if (options.display)
        out.push_back("--display=" + *options.display);
    if (!options.keys.empty())
        out.push_back("--keys=" + app::key_script_of(options.keys));
    // A pause of 0 is spelled "end" and another pause by its number: a pause of 0 with the path
    // a.png gives --shot=end:a.png, and a pause of 3 gives --shot=3:a.png. The shots keep their
    // order, because same compares them pair by pair.
    for (const platform::ShotRequest& shot : options.shots)
        out.push_back(
            "--shot=" + (shot.pause == 0 ? std::string("end") : std::to_string(shot.pause)) + ":" + shot.path);
    if (options.record)
        out.push_back("--record=" + *options.record);
    out.push_back("--record-scale=" + std::to_string(options.recording.scale));
    out.push_back(options.recording.aspect == platform::RecordAspect::FourThree ? std::string("--record-aspect=4:3")
                                                                                : "--record-aspect=square");
    out.push_back(options.recording.frames == platform::RecordFrames::Screen ? std::string("--record-frames=screen")
                                                                             : "--record-frames=frames");
    out.push_back(options.recording.start == platform::RecordStart::Still ? std::string("--record-start=still")
                                                                          : "--record-start=beginning");
    out.push_back(options.shot_aspect == platform::RecordAspect::FourThree ? std::string("--shot-aspect=4:3")
                                                                           : "--shot-aspect=square");
    if (options.attract_seconds)
        out.push_back("--attract=" + std::to_string(*options.attract_seconds));
    // A count of 0 is left out, so the parser has to yield 0 when the option is absent for the two
    // sides to be equal.
    if (options.cycles > 0)
        out.push_back("--cycles=" + std::to_string(options.cycles));
    // The words are picked by the enumerator's numeric value, so this array, like graphics and
    // colours below, must keep the order of its enum and gain a word with each new enumerator.
    static constexpr const char* monitors[] = { "colour", "green", "amber", "white" };
    out.push_back(std::string("--monitor=") + monitors[static_cast<int>(options.look.monitor)]);
    out.push_back(options.look.colour6 == platform::Colour6::DarkYellow ? std::string("--palette=dark-yellow")
                                                                        : "--palette=brown");
    out.push_back(options.files_follow_look ? std::string("--files-look=monitor") : "--files-look=adapter");
    out.push_back(options.backend.crt ? std::string("--crt=on") : "--crt=off");
    if (options.backend.screenshot_scale)
        out.push_back("--screenshot-scale=" + std::to_string(*options.backend.screenshot_scale));
    static constexpr const char* graphics[] = { "auto", "kitty", "sixel", "blocks" };
    out.push_back(std::string("--terminal-graphics=") + graphics[static_cast<int>(options.backend.terminal_graphics)]);
    static constexpr const char* colours[] = { "auto", "16", "256", "24bit" };
    out.push_back(std::string("--colours=") + colours[static_cast<int>(options.backend.terminal_colours)]);
    out.push_back(
        options.backend.shape == platform::DisplayShape::Square ? std::string("--aspect=square") : "--aspect=4:3");
    if (options.backend.window_scale)
        out.push_back("--scale=" + std::to_string(*options.backend.window_scale));
    if (options.speed) {
        // With unlimited pacing the factor is not written, yet same still compares it, so both
        // parses must give it the same value.
        if (options.speed->pacing == platform::Pacing::Unlimited) {
            out.emplace_back("--speed=max");
        } else {
            std::array<char, 64> text {};
            // Seventeen significant digits bring a double back exactly: 0.1 is written as
            // 0.10000000000000001. std::to_string keeps six decimals and would lose small
            // differences, which the exact comparison in same would then report.
            std::snprintf(text.data(), text.size(), "%.17g", options.speed->factor);
            out.push_back(std::string("--speed=") + text.data());
        }
    }
    return out;
}

// Puts the program's name first, as a real argv has it; the refusal check further down expects
// this same name. The pointers lead into the strings of arguments, which must stay alive and
// unchanged during the call.
std::variant<app::Options, app::Exit> parse(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv { "ormit-demo" };
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    return app::parse_options(static_cast<int>(argv.size()), argv.data());
}

bool same(const app::Options& a, const app::Options& b)
{
    const auto shots_equal = [](const platform::ShotRequest& x, const platform::ShotRequest& y) {
        return x.pause == y.pause && x.path == y.path;
    };
    // The sizes are compared before std::equal, which takes the length from a alone and would run
    // past the end of b if b had fewer shots. Likewise, has_value is compared before the speeds
    // are read, so a set speed in a means that b has one too.
    return a.display == b.display && a.keys == b.keys && a.shots.size() == b.shots.size()
        && std::equal(a.shots.begin(), a.shots.end(), b.shots.begin(), shots_equal) && a.record == b.record
        && a.recording.scale == b.recording.scale && a.recording.aspect == b.recording.aspect
        && a.recording.frames == b.recording.frames && a.recording.start == b.recording.start
        && a.shot_aspect == b.shot_aspect && a.attract_seconds == b.attract_seconds && a.cycles == b.cycles
        && a.look.monitor == b.look.monitor && a.look.colour6 == b.look.colour6
        && a.files_follow_look == b.files_follow_look && a.backend.crt == b.backend.crt
        && a.backend.screenshot_scale == b.backend.screenshot_scale
        && a.backend.terminal_graphics == b.backend.terminal_graphics
        && a.backend.terminal_colours == b.backend.terminal_colours && a.backend.shape == b.backend.shape
        && a.backend.window_scale == b.backend.window_scale && a.speed.has_value() == b.speed.has_value()
        && (!a.speed || (a.speed->pacing == b.speed->pacing && a.speed->factor == b.speed->factor));
}

} // namespace

} // namespace ormit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ormit;
    std::vector<std::string> arguments;
    std::string current;
    // A zero byte ends an argument even if nothing came before it, so the bytes a, 0, 0, b, 0 give
    // "a", an empty argument and "b". After 64 arguments the rest of the input is ignored.
    for (std::size_t i = 0; i < size && arguments.size() < 64; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    // The last argument may lack its zero byte. When the loop stopped at 64 arguments, current has
    // just been cleared, so no 65th is added here.
    if (!current.empty())
        arguments.push_back(current);

    const auto parsed = fuzz::parse(arguments);
    if (const auto* exit = std::get_if<app::Exit>(&parsed)) {
        fuzz::require(exit->status == 0 || exit->status == 2, "the status is 0 or 2");
        if (exit->status == 2) {
            fuzz::require(exit->message.rfind("ormit-demo: ", 0) == 0, "a refusal starts with the program's name");
            const std::size_t first_line = exit->message.find('\n');
            // The test for npos has to come first: npos + 1 wraps round to 0 and would compare the
            // start of the message instead. With a newline found, first_line + 1 is at most the
            // length, a position that compare accepts.
            fuzz::require(first_line != std::string::npos && exit->message.compare(first_line + 1, 7, "Usage: ") == 0,
                "a refusal is one line, then the usage");
        }
        return 0;
    }
    const auto& options = std::get<app::Options>(parsed);
    const auto again = fuzz::parse(fuzz::arguments_of(options));
    fuzz::require(std::holds_alternative<app::Options>(again), "options printed back parse");
    fuzz::require(fuzz::same(options, std::get<app::Options>(again)), "options printed back parse the same");
    // The script is also checked without the option parser between. This covers an empty list too,
    // for which arguments_of writes no --keys: the script is then empty and must read as no keys.
    const auto keys = app::parse_key_script(app::key_script_of(options.keys));
    fuzz::require(std::holds_alternative<std::vector<Key>>(keys) && std::get<std::vector<Key>>(keys) == options.keys,
        "keys printed back as a script read the same");
    return 0;
}
