#include "app/options.hpp"

#include "app/key_script.hpp"
#include "platform/files.hpp"
#include "platform/record/record.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

namespace ormit::app {

namespace {

// Factors beyond these would make the emulated clock and the pause lengths
// overflow or the waits last for years.
constexpr double min_speed = 0.01;
constexpr double max_speed = 1000.0;

std::string number(double value)
{
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// Whether text ends with tail, in either case.
bool ends_with_folded(std::string_view text, std::string_view tail)
{
    if (text.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = text[text.size() - tail.size() + i];
        if (std::tolower(static_cast<unsigned char>(c)) != tail[i])
            return false;
    }
    return true;
}

// The message as one line that a terminal shows as it stands: the control
// characters that a value brought in (a line feed, an escape sequence) are
// written as \xHH.
std::string one_line(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

Exit bad(const std::string& what) { return Exit { 2, "ormit-demo: " + one_line(what) + "\n" + usage_line() }; }

std::optional<Speed> parse_speed(std::string_view text)
{
    if (text == "original")
        return Speed {};
    if (text == "max")
        return Speed { platform::Pacing::Unlimited, 1.0 };
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < min_speed
        || value > max_speed)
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
           "[--terminal-graphics=auto|kitty|sixel|blocks] [--colours=auto|16|256|24bit] [--help] [--version]\n";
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
                      (no waiting; the headless default) or a factor from
                      0.01 to 1000, such as 2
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
  --terminal-graphics=KIND
                      terminal: how the graphics screen is drawn: auto
                      (the default: asks the terminal), kitty (the kitty
                      graphics protocol), sixel, or blocks (half-block
                      characters, which every terminal shows)
  --colours=COLOURS   terminal: auto (the default: as COLORTERM and TERM
                      say), 16 (the standard colours), 256, or 24bit
  -h, --help          show this text
  -V, --version       show the version

A value may follow its option after = or as the next argument; each option
but --shot may be given once.

In the window, F11 or Alt+Enter switches full screen on and off, and F12
writes a screenshot into the current folder.
)";
}

namespace {

// What one option does with its value: nothing when it is taken, else the
// message that says what is wrong.
using Setter = std::optional<std::string> (*)(Options&, std::string_view);

struct OptionRule {
    std::string_view name;
    // Given at most once: a second value would silently win otherwise.
    bool once;
    Setter set;
};

std::optional<std::string> set_display(Options& options, std::string_view display)
{
    if (display == "auto")
        options.display.reset();
    else if (platform::backend_named(display) != nullptr)
        options.display = std::string(display);
    else if (display == "terminal" || display == "window")
        return "this build has no " + std::string(display) + " display (choose " + display_names() + ")";
    else
        return "unknown display '" + std::string(display) + "' (choose " + display_names() + ")";
    return std::nullopt;
}

std::optional<std::string> set_keys(Options& options, std::string_view script)
{
    auto parsed = parse_key_script(script);
    if (const auto* message = std::get_if<std::string>(&parsed))
        return "bad keys: " + *message;
    options.keys = std::move(std::get<std::vector<Key>>(parsed));
    return std::nullopt;
}

std::optional<std::string> add_shot(Options& options, std::string_view text)
{
    const auto request = platform::parse_shot(text);
    if (!request)
        return "bad shot '" + std::string(text) + "' (write N:FILE or end:FILE, FILE ending in .png or .txt)";
    if (!platform::can_write_png() && ends_with_folded(request->path, ".png"))
        return "this build writes no PNG files: " + request->path;
    options.shots.push_back(*request);
    return std::nullopt;
}

std::optional<std::string> set_record(Options& options, std::string_view path)
{
    if (path.size() <= 4 || !ends_with_folded(path, ".gif"))
        return "bad recording '" + std::string(path) + "' (write a FILE ending in .gif)";
    if (!platform::can_record_gif())
        return "this build records no GIF files: " + std::string(path);
    options.record = std::string(path);
    return std::nullopt;
}

std::optional<std::string> set_record_scale(Options& options, std::string_view text)
{
    const auto value = parse_count(text, 8);
    if (!value)
        return "bad recording scale '" + std::string(text) + "' (write a whole number from 1 to 8)";
    options.record_scale = *value;
    return std::nullopt;
}

std::optional<std::string> set_aspect(Options& options, std::string_view aspect)
{
    if (aspect == "4:3")
        options.backend.shape = platform::DisplayShape::FourThree;
    else if (aspect == "square")
        options.backend.shape = platform::DisplayShape::Square;
    else
        return "unknown aspect '" + std::string(aspect) + "' (choose 4:3 or square)";
    return std::nullopt;
}

std::optional<std::string> set_scale(Options& options, std::string_view text)
{
    const auto value = parse_count(text, 12);
    if (!value)
        return "bad scale '" + std::string(text) + "' (write a whole number from 1 to 12)";
    options.backend.window_scale = *value;
    return std::nullopt;
}

std::optional<std::string> set_speed(Options& options, std::string_view text)
{
    const auto value = parse_speed(text);
    if (!value)
        return "bad speed '" + std::string(text) + "' (write original, max or a factor from " + number(min_speed)
            + " to " + number(max_speed) + ")";
    options.speed = *value;
    return std::nullopt;
}

std::optional<std::string> set_terminal_graphics(Options& options, std::string_view kind)
{
    using platform::TerminalGraphics;
    if (kind == "auto")
        options.backend.terminal_graphics = TerminalGraphics::Auto;
    else if (kind == "kitty")
        options.backend.terminal_graphics = TerminalGraphics::Kitty;
    else if (kind == "sixel")
        options.backend.terminal_graphics = TerminalGraphics::Sixel;
    else if (kind == "blocks")
        options.backend.terminal_graphics = TerminalGraphics::Blocks;
    else
        return "unknown terminal graphics '" + std::string(kind) + "' (choose auto, kitty, sixel or blocks)";
    return std::nullopt;
}

std::optional<std::string> set_colours(Options& options, std::string_view colours)
{
    using platform::TerminalColours;
    if (colours == "auto")
        options.backend.terminal_colours = TerminalColours::Auto;
    else if (colours == "16")
        options.backend.terminal_colours = TerminalColours::Standard16;
    else if (colours == "256")
        options.backend.terminal_colours = TerminalColours::Palette256;
    else if (colours == "24bit")
        options.backend.terminal_colours = TerminalColours::TrueColour;
    else
        return "unknown colours '" + std::string(colours) + "' (choose auto, 16, 256 or 24bit)";
    return std::nullopt;
}

constexpr OptionRule option_rules[] = {
    { "--display", true, set_display },
    { "--keys", true, set_keys },
    { "--shot", false, add_shot },
    { "--record", true, set_record },
    { "--record-scale", true, set_record_scale },
    { "--aspect", true, set_aspect },
    { "--scale", true, set_scale },
    { "--speed", true, set_speed },
    { "--terminal-graphics", true, set_terminal_graphics },
    { "--colours", true, set_colours },
};

} // namespace

std::variant<Options, Exit> parse_options(int argc, const char* const* argv)
{
    Options options;
    std::vector<std::string_view> given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h")
            return Exit { 0, help_text() };
        if (argument == "--version" || argument == "-V")
            return Exit { 0, std::string("ormit-demo ") + ORMIT_VERSION + "\n" };
        // --name=value, or --name value.
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const OptionRule* rule = nullptr;
        for (const OptionRule& candidate : option_rules) {
            if (candidate.name == name)
                rule = &candidate;
        }
        if (rule == nullptr)
            return bad("unknown option '" + std::string(argument) + "'");
        std::string_view value;
        if (equals != std::string_view::npos)
            value = argument.substr(equals + 1);
        else if (i + 1 < argc)
            value = argv[++i];
        else
            return bad(std::string(name) + " needs a value");
        if (rule->once && std::find(given.begin(), given.end(), name) != given.end())
            return bad(std::string(name) + " is given twice");
        given.push_back(name);
        if (const auto message = rule->set(options, value))
            return bad(*message);
    }
    return options;
}

} // namespace ormit::app
