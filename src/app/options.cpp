#include "app/options.hpp"

#include "app/key_script.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace ormit::app {

namespace {

std::optional<std::string_view> value_of(std::string_view argument, std::string_view name)
{
    if (argument.size() > name.size() && argument.substr(0, name.size()) == name && argument[name.size()] == '=')
        return argument.substr(name.size() + 1);
    return std::nullopt;
}

Exit bad(const std::string& what) { return Exit { 2, "ormit-demo: " + what + "\n" + usage_line() }; }

std::optional<Speed> parse_speed(std::string_view text)
{
    if (text == "original")
        return Speed {};
    if (text == "max")
        return Speed { platform::Pacing::Unlimited, 1.0 };
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0.0)
        return std::nullopt;
    return Speed { platform::Pacing::Timed, value };
}

std::string display_names()
{
    std::string names = "auto";
    for (const platform::Backend* backend : platform::backends())
        names += ", " + std::string(backend->name);
    return names;
}

std::optional<int> parse_count(std::string_view text, int highest)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > highest)
        return std::nullopt;
    return value;
}

} // namespace

std::string usage_line()
{
    return "Usage: ormit-demo [--display=auto|headless|terminal|window] [--speed=original|max|X] [--keys=TEXT] "
           "[--shot=N:FILE|end:FILE]... [--record=FILE.gif] [--record-scale=N] [--aspect=4:3|square] [--scale=N] "
           "[--help] [--version]\n";
}

std::string help_text()
{
    return usage_line() + R"(
The self-running graphics demonstration of the ORMIT personal computer.
At the prompt, Return starts the demonstration, any other text goes into the
ticker, N (or n) and Return quits.

Options:
  --display=NAME      where to show it: window, terminal, headless, or auto
                      (the window when there is a desktop, else the terminal
                      when standard input and output are one)
  --speed=SPEED       original (the default when something is shown), max
                      (no waiting; the headless default) or a factor such as 2
  --keys=TEXT         the keys typed first, in order (headless: all of them);
                      \r Return, \b Backspace, \e Esc, \t Tab, \\ backslash,
                      \xHH a character code, \{left} \{f1} ... keys without
                      a character code
  --shot=N:FILE       write the screen when the N-th pause of the
                      animation begins (1 is the finished still picture)
  --shot=end:FILE     write the screen when the program ends
                      (a FILE ending in .png gets a picture, .txt the text)
  --record=FILE.gif   record the screens as shown, as an animated GIF that
                      plays at the original pace whatever the speed
  --record-scale=N    each pixel N by N pixels in the recording (1 to 8; 1)
  --aspect=SHAPE      window: 4:3 as on the original monitor (the default),
                      or square for square pixels of the picture
  --scale=N           window: open at N times 320x240 (1 to 12)
  --help              show this text
  --version           show the version

In the window, F11 or Alt+Enter switches full screen on and off, and F12
writes a screenshot into the current folder.
)";
}

std::variant<Options, Exit> parse_options(int argc, const char* const* argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help")
            return Exit { 0, help_text() };
        if (argument == "--version")
            return Exit { 0, std::string("ormit-demo ") + ORMIT_VERSION + "\n" };
        if (const auto display = value_of(argument, "--display")) {
            if (*display == "auto")
                options.display.reset();
            else if (platform::backend_named(*display) != nullptr)
                options.display = std::string(*display);
            else if (*display == "terminal" || *display == "window")
                return bad("this build has no " + std::string(*display) + " display (choose " + display_names() + ")");
            else
                return bad("unknown display '" + std::string(*display) + "' (choose " + display_names() + ")");
        } else if (const auto keys = value_of(argument, "--keys")) {
            auto parsed = parse_key_script(*keys);
            if (const auto* message = std::get_if<std::string>(&parsed))
                return bad("bad keys: " + *message);
            options.keys = std::move(std::get<std::vector<Key>>(parsed));
        } else if (const auto shot = value_of(argument, "--shot")) {
            const auto request = platform::parse_shot(*shot);
            if (!request)
                return bad(
                    "bad shot '" + std::string(*shot) + "' (write N:FILE or end:FILE, FILE ending in .png or .txt)");
            options.shots.push_back(*request);
        } else if (const auto record = value_of(argument, "--record")) {
            if (record->size() <= 4 || record->substr(record->size() - 4) != ".gif")
                return bad("bad recording '" + std::string(*record) + "' (write a FILE ending in .gif)");
            options.record = std::string(*record);
        } else if (const auto record_scale = value_of(argument, "--record-scale")) {
            const auto value = parse_count(*record_scale, 8);
            if (!value)
                return bad(
                    "bad recording scale '" + std::string(*record_scale) + "' (write a whole number from 1 to 8)");
            options.record_scale = *value;
        } else if (const auto aspect = value_of(argument, "--aspect")) {
            if (*aspect == "4:3")
                options.backend.shape = platform::DisplayShape::FourThree;
            else if (*aspect == "square")
                options.backend.shape = platform::DisplayShape::Square;
            else
                return bad("unknown aspect '" + std::string(*aspect) + "' (choose 4:3 or square)");
        } else if (const auto scale = value_of(argument, "--scale")) {
            const auto value = parse_count(*scale, 12);
            if (!value)
                return bad("bad scale '" + std::string(*scale) + "' (write a whole number from 1 to 12)");
            options.backend.window_scale = *value;
        } else if (const auto speed = value_of(argument, "--speed")) {
            const auto value = parse_speed(*speed);
            if (!value)
                return bad("bad speed '" + std::string(*speed) + "' (write original, max or a positive number)");
            options.speed = *value;
        } else {
            return bad("unknown option '" + std::string(argument) + "'");
        }
    }
    return options;
}

} // namespace ormit::app
