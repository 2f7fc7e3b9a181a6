#include "app/options.hpp"

#include "app/key_script.hpp"
#include "platform/files.hpp"
#include "platform/record/record.hpp"
#include "platform/utf8.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace ormit::app {

namespace {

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
// characters and the bytes that are not UTF-8 that a value brought in (a
// line feed, an escape sequence, a C1 control) are written as \xHH.
std::string one_line(std::string_view text) { return platform::shown_text(text); }

Exit bad(const std::string& what) { return Exit { 2, "ormit-demo: " + one_line(what) + "\n" + usage_line() }; }

std::string display_names()
{
    std::string names = "auto";
    for (const platform::Backend* backend : platform::backends())
        names += ", " + std::string(backend->name);
    return names;
}

} // namespace

std::string usage_line()
{
    return "Usage: ormit-demo [--display=auto|headless|terminal|window] [--speed=original|max|X] [--keys=TEXT] "
           "[--shot=N:FILE|end:FILE]... [--shot-aspect=square|4:3] [--record=FILE.gif|FILE.png|FILE.webp] "
           "[--record-scale=N] [--record-aspect=square|4:3] [--record-frames=frames|screen] "
           "[--record-start=beginning|still] [--aspect=4:3|square] [--scale=N] [--attract[=SECONDS]] "
           "[--attract-return=SECONDS] [--cycles=N] "
           "[--monitor=colour|green|amber|white] [--palette=brown|dark-yellow] [--files-look=adapter|monitor] "
           "[--crt] [--screenshot-scale=N] [--terminal-graphics=auto|kitty|sixel|blocks] [--colours=auto|16|256|24bit] "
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
  --shot-aspect=SHAPE square: the dots as they are, 320x200 (the default);
                      4:3: 640x480, as a 4:3 recording shows the screen
  --record=FILE       record the screens as shown, as an animated GIF
                      (.gif), PNG (.png) or lossless WebP (.webp) that plays
                      at the original pace whatever the speed
  --record-scale=N    the recording N times 640x400 or 640x480 (1 to 8; 1)
  --record-aspect=SHAPE  square pixels, 640x400 (the default), or 4:3 as on
                      the original monitor, 640x480
  --record-frames=WHAT  frames: one recorded frame for each frame of the
                      animation (the default); screen: every state shown
  --record-start=WHEN beginning (the default), or still: from the finished
                      still picture to the end of the animation
  --aspect=SHAPE      window: 4:3 as on the original monitor (the default),
                      or square for square pixels of the picture
  --scale=N           window: open at N times 320x240 (1 to 12), or at
                      the largest whole factor that fits the desktop
  --attract[=SECONDS] run unattended: at a prompt that nobody answers
                      within SECONDS (5), Return is typed; a key typed by
                      a person ends it, until --attract-return says
  --attract-return=SECONDS  with --attract: once no key has come at a
                      prompt for SECONDS (60), the unattended mode is back
  --cycles=N          end after N cycles of the demonstration (status 0)
  --monitor=MONITOR   the monitor it is seen on: colour (the default), or
                      a monochrome green, amber or white one, which shows
                      the colours of a palette as levels far apart
  --palette=COLOUR6   colour 6 as this adapter makes it, brown (the
                      default), or the dark yellow some monitors show
  --files-look=LOOK   shots and recordings in the adapter's own colours,
                      adapter (the default), or in the --monitor and
                      --palette look, monitor
  --crt               window: scan lines (at 3 rows a dot and more) and a
                      little glow, as on a picture tube
  --screenshot-scale=N  window: F12 writes N times 320x200 (1 to 8); by
                      default the picture as shown, in full screen at the
                      whole factor across that fits, in the display's shape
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

Each shot and recording written is named on standard error once the display
is given back, with its size and a recording's number of frames.

In the window, F11 or Alt+Enter switches full screen on and off; F12
writes a screenshot into the current folder (or the pictures folder when the
current one cannot be written); Pause or Ctrl+P halts and resumes the run;
Ctrl and + (or =) makes it faster, Ctrl and - slower, through 1/2, 1, 2, 4, 8
times and max; the title shows the speed and the pause. In the terminal,
Ctrl+P halts and resumes, Ctrl+F makes it faster and Ctrl+S slower.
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
    // The value, when there is one, only after "=": alone the option means
    // this value.
    std::string_view value_alone = {};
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
    const auto format = platform::record_format_of(path);
    if (!format)
        return "bad recording '" + std::string(path) + "' (write a FILE ending in .gif, .png or .webp)";
    if (!platform::can_record(*format))
        return "this build records no " + std::string(platform::record_format_name(*format))
            + " files: " + std::string(path);
    options.record = std::string(path);
    return std::nullopt;
}

std::optional<std::string> set_record_scale(Options& options, std::string_view text)
{
    const auto value = whole_number(text, platform::max_record_scale);
    if (!value)
        return "bad recording scale '" + std::string(text) + "' (write a whole number from 1 to 8)";
    options.recording.scale = *value;
    return std::nullopt;
}

std::optional<platform::RecordAspect> parse_record_aspect(std::string_view text)
{
    if (text == "square")
        return platform::RecordAspect::Square;
    if (text == "4:3")
        return platform::RecordAspect::FourThree;
    return std::nullopt;
}

std::optional<std::string> set_record_aspect(Options& options, std::string_view text)
{
    const auto aspect = parse_record_aspect(text);
    if (!aspect)
        return "unknown recording aspect '" + std::string(text) + "' (choose square or 4:3)";
    options.recording.aspect = *aspect;
    return std::nullopt;
}

std::optional<std::string> set_shot_aspect(Options& options, std::string_view text)
{
    const auto aspect = parse_record_aspect(text);
    if (!aspect)
        return "unknown shot aspect '" + std::string(text) + "' (choose square or 4:3)";
    options.shot_aspect = *aspect;
    return std::nullopt;
}

std::optional<std::string> set_record_frames(Options& options, std::string_view text)
{
    if (text == "frames")
        options.recording.frames = platform::RecordFrames::Frames;
    else if (text == "screen")
        options.recording.frames = platform::RecordFrames::Screen;
    else
        return "unknown recording frames '" + std::string(text) + "' (choose frames or screen)";
    return std::nullopt;
}

std::optional<std::string> set_record_start(Options& options, std::string_view text)
{
    if (text == "beginning")
        options.recording.start = platform::RecordStart::Beginning;
    else if (text == "still")
        options.recording.start = platform::RecordStart::Still;
    else
        return "unknown recording start '" + std::string(text) + "' (choose beginning or still)";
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
    const auto value = whole_number(text, 12);
    if (!value)
        return "bad scale '" + std::string(text) + "' (write a whole number from 1 to 12)";
    options.backend.window_scale = *value;
    return std::nullopt;
}

std::optional<std::string> set_speed(Options& options, std::string_view text)
{
    const auto value = speed_of(text);
    if (!value)
        return "bad speed '" + std::string(text) + "' (write original, max or a factor from " + number(min_speed)
            + " to " + number(max_speed) + ")";
    options.speed = *value;
    return std::nullopt;
}

std::optional<std::string> set_attract(Options& options, std::string_view text)
{
    const auto value = whole_number(text, 3600);
    if (!value)
        return "bad attract time '" + std::string(text) + "' (write a whole number of seconds from 1 to 3600)";
    options.attract_seconds = *value;
    return std::nullopt;
}

std::optional<std::string> set_attract_return(Options& options, std::string_view text)
{
    const auto value = whole_number(text, 3600);
    if (!value)
        return "bad attract return time '" + std::string(text) + "' (write a whole number of seconds from 1 to 3600)";
    options.attract_return_seconds = *value;
    return std::nullopt;
}

std::optional<std::string> set_cycles(Options& options, std::string_view text)
{
    const auto value = whole_number(text, 1'000'000);
    if (!value)
        return "bad number of cycles '" + std::string(text) + "' (write a whole number from 1 to 1000000)";
    options.cycles = *value;
    return std::nullopt;
}

std::optional<std::string> set_monitor(Options& options, std::string_view text)
{
    const auto monitor = monitor_of(text);
    if (!monitor)
        return "unknown monitor '" + std::string(text) + "' (choose colour, green, amber or white)";
    options.look.monitor = *monitor;
    return std::nullopt;
}

std::optional<std::string> set_palette(Options& options, std::string_view text)
{
    const auto colour6 = colour6_of(text);
    if (!colour6)
        return "unknown palette '" + std::string(text) + "' (choose brown or dark-yellow)";
    options.look.colour6 = *colour6;
    return std::nullopt;
}

std::optional<std::string> set_files_look(Options& options, std::string_view text)
{
    if (text == "adapter")
        options.files_follow_look = false;
    else if (text == "monitor")
        options.files_follow_look = true;
    else
        return "unknown files look '" + std::string(text) + "' (choose adapter or monitor)";
    return std::nullopt;
}

std::optional<std::string> set_crt(Options& options, std::string_view text)
{
    if (text == "on")
        options.backend.crt = true;
    else if (text == "off")
        options.backend.crt = false;
    else
        return "bad --crt value '" + std::string(text) + "' (write --crt, --crt=on or --crt=off)";
    return std::nullopt;
}

std::optional<std::string> set_screenshot_scale(Options& options, std::string_view text)
{
    const auto value = whole_number(text, 8);
    if (!value)
        return "bad screenshot scale '" + std::string(text) + "' (write a whole number from 1 to 8)";
    options.backend.screenshot_scale = *value;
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
    { "--monitor", true, set_monitor },
    { "--palette", true, set_palette },
    { "--files-look", true, set_files_look },
    { "--crt", true, set_crt, "on" },
    { "--screenshot-scale", true, set_screenshot_scale },
    { "--attract", true, set_attract, "5" },
    { "--attract-return", true, set_attract_return },
    { "--cycles", true, set_cycles },
    { "--display", true, set_display },
    { "--keys", true, set_keys },
    { "--shot", false, add_shot },
    { "--record", true, set_record },
    { "--record-scale", true, set_record_scale },
    { "--record-aspect", true, set_record_aspect },
    { "--record-frames", true, set_record_frames },
    { "--record-start", true, set_record_start },
    { "--shot-aspect", true, set_shot_aspect },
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
        else if (!rule->value_alone.empty())
            value = rule->value_alone;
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
