/*
 * Turns command-line arguments, or the parameters of a page, into Options, and writes the usage
 * line, the help and the bash completion from the same table of rules. The parsers find a rule by
 * its name; take refuses a repeated option and calls the rule's setter, which either fills in a
 * field and returns nothing or returns a message. A rule without a setter goes to ending instead,
 * whose text ends the run. The first message stops the parsing, and the options gathered so far
 * are dropped. Setters that go through chosen pair the rule's words with values by position, so a
 * list of words and its array of values must be changed together.
 */
#include "app/options.hpp"

#include "app/key_script.hpp"
#include "platform/files.hpp"
#include "platform/record/record.hpp"
#include "platform/utf8.hpp"

#include <algorithm>
#include <string_view>

namespace ormit::app {

namespace {

// For messages: 0.01 is first "0.010000" and becomes "0.01"; 1000 is "1000.000000", then "1000.",
// then "1000". The point is removed last because it keeps the zeros of 1000 itself from being
// erased.
std::string number(double value)
{
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// The message as one line that a terminal shows as it stands: the control
// characters and the bytes that are not UTF-8 that a value brought in (a
// line feed, an escape sequence, a C1 control) are written as \xHH.
std::string one_line(std::string_view text) { return platform::shown_text(text); }

// Only what goes through one_line has its control characters written out. The line feeds around
// the usage line are added afterwards, so they stay real ones. Status 2 makes the caller print
// this to standard error.
Exit bad(const std::string& what) { return Exit { 2, "ormit-demo: " + one_line(what) + "\n" + usage_line() }; }

// "a, b or c".
std::string listed(const std::vector<std::string>& words, std::string_view last = " or ")
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The last word gets the closing joint and those between get a comma: three words give "a,
        // b or c", two give "a or b", and one stands alone.
        if (i > 0)
            text += i + 1 == words.size() ? std::string(last) : ", ";
        text += words[i];
    }
    return text;
}

// The words are those the rule itself offers, so a message, the usage line and the completion
// agree on what can be chosen.
std::string choose(const OptionRule& rule) { return "(choose " + listed(rule.words()) + ")"; }

std::string quoted(std::string_view value) { return "'" + std::string(value) + "'"; }

std::vector<std::string> display_words()
{
    // "auto" names no back end; set_display treats it apart. The other names follow the back ends
    // of this build.
    std::vector<std::string> names { "auto" };
    for (const platform::Backend* backend : platform::backends())
        names.emplace_back(backend->name);
    return names;
}

std::vector<std::string> shot_endings() { return { ".png", ".txt" }; }

std::vector<std::string> record_endings()
{
    // The endings come from the table of formats, so a format added there also appears in the
    // messages, the usage line and the completion.
    std::vector<std::string> endings;
    for (const platform::RecordFormatEntry& entry : platform::record_formats())
        endings.emplace_back(entry.ending);
    return endings;
}

std::vector<std::string> speed_words() { return { "original", "max" }; }
// The order matters: word_index gives the position of a word, and record_aspects holds the value
// at the same position. Both --record-aspect and --shot-aspect use this list.
std::vector<std::string> aspect_words() { return { "square", "4:3" }; }
// The same words as above the other way round, to match the array in set_aspect, which begins with
// FourThree. Exchanging the two lists would still compile but turn the shapes about.
std::vector<std::string> window_aspect_words() { return { "4:3", "square" }; }
std::vector<std::string> scale_mode_words() { return { "sharp", "whole" }; }
std::vector<std::string> frames_words() { return { "frames", "screen" }; }
std::vector<std::string> start_words() { return { "beginning", "still" }; }
// Not paired by position: set_monitor has monitor_of read the word, and the list serves the
// messages, the usage line and the completion. The same goes for palette_words with colour6_of and
// speed_words with speed_of.
std::vector<std::string> monitor_words() { return { "colour", "green", "amber", "white" }; }
std::vector<std::string> palette_words() { return { "brown", "dark-yellow" }; }
std::vector<std::string> files_look_words() { return { "adapter", "monitor" }; }
std::vector<std::string> on_off_words() { return { "on", "off" }; }
std::vector<std::string> graphics_words() { return { "auto", "kitty", "sixel", "blocks" }; }
std::vector<std::string> colours_words() { return { "auto", "16", "256", "24bit" }; }
std::vector<std::string> shell_words() { return { "bash" }; }

// The index of word among the rule's words, if it is one.
std::optional<std::size_t> word_index(const OptionRule& rule, std::string_view word)
{
    // Calls through the pointer without a test, so the rule must have a list of words. The list is
    // built anew, and the result is an index because the iterators end with this vector.
    const std::vector<std::string> words = rule.words();
    const auto found = std::find(words.begin(), words.end(), word);
    if (found == words.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - words.begin());
}

std::optional<std::string> set_display(Options& options, std::string_view display, const OptionRule& rule)
{
    // "auto" leaves the field empty, and the first back end that can run is then chosen at the
    // start. The names terminal and window reach their own message only when backend_named did not
    // find them: the word is right, but this build lacks the display.
    if (display == "auto")
        options.display.reset();
    else if (platform::backend_named(display) != nullptr)
        options.display = std::string(display);
    else if (display == "terminal" || display == "window")
        return "this build has no " + std::string(display) + " display " + choose(rule);
    else
        return "unknown display " + quoted(display) + " " + choose(rule);
    return std::nullopt;
}

std::optional<std::string> set_keys(Options& options, std::string_view script, const OptionRule&)
{
    auto parsed = parse_key_script(script);
    if (const auto* message = std::get_if<std::string>(&parsed))
        return "bad keys: " + *message;
    // parsed is not const so that the keys can be moved out instead of copied.
    options.keys = std::move(std::get<std::vector<Key>>(parsed));
    return std::nullopt;
}

std::optional<std::string> add_shot(Options& options, std::string_view text, const OptionRule& rule)
{
    const auto request = platform::parse_shot(text);
    if (!request)
        return "bad shot " + quoted(text) + " (write N:FILE or end:FILE, FILE ending in " + listed(rule.words()) + ")";
    // A shot that is well formed can still ask for a picture this build cannot write. It is
    // refused here, before anything runs, and a .txt shot is not touched by the test.
    if (!platform::can_write_png() && platform::name_ends_with(request->path, ".png"))
        return "this build writes no PNG files: " + request->path;
    // Added to those before it, as --shot is the one rule with once set to false.
    options.shots.push_back(*request);
    return std::nullopt;
}

std::optional<std::string> set_record(Options& options, std::string_view path, const OptionRule& rule)
{
    // Two different refusals: an ending that belongs to no format, and a format that is known but
    // that this build cannot record. Only the second can name the format.
    const auto format = platform::record_format_of(path);
    if (!format)
        return "bad recording " + quoted(path) + " (write a FILE ending in " + listed(rule.words()) + ")";
    if (!platform::can_record(*format))
        return "this build records no " + std::string(platform::record_format_name(*format))
            + " files: " + std::string(path);
    options.record = std::string(path);
    return std::nullopt;
}

// Takes a value of the rule's words as the value of the same place in
// values; what names the option in the message.
template<typename T, std::size_t N>
std::optional<std::string> chosen(
    T& field, const T (&values)[N], const OptionRule& rule, std::string_view text, std::string_view what)
{
    // The word's position picks the value: "4:3" is the second of aspect_words, so it takes
    // record_aspects[1], FourThree. A position past the end of values counts as an unknown word,
    // so a list of words longer than its array cannot read beyond it. On a failure the field keeps
    // what it had.
    const auto index = word_index(rule, text);
    if (!index || *index >= N)
        return "unknown " + std::string(what) + " " + quoted(text) + " " + choose(rule);
    field = values[*index];
    return std::nullopt;
}

// Takes a whole number from 1 to the rule's highest.
template<typename T>
std::optional<std::string> counted(T& field, const OptionRule& rule, std::string_view text, std::string_view what,
    std::string_view number = "a whole number")
{
    // The rule's highest serves as the limit and in the message, so the two cannot differ: a
    // refused --scale=13 is told to write a whole number from 1 to 12. The field may be a plain
    // number or an optional one, since it is only assigned to.
    const auto value = whole_number(text, rule.highest);
    if (!value)
        return "bad " + std::string(what) + " " + quoted(text) + " (write " + std::string(number) + " from 1 to "
            + std::to_string(rule.highest) + ")";
    field = *value;
    return std::nullopt;
}

// In the order of aspect_words, and outside the setters because two of them use it.
constexpr platform::RecordAspect record_aspects[]
    = { platform::RecordAspect::Square, platform::RecordAspect::FourThree };

std::optional<std::string> set_record_scale(Options& options, std::string_view text, const OptionRule& rule)
{
    return counted(options.recording.scale, rule, text, "recording scale");
}

std::optional<std::string> set_record_aspect(Options& options, std::string_view text, const OptionRule& rule)
{
    return chosen(options.recording.aspect, record_aspects, rule, text, "recording aspect");
}

std::optional<std::string> set_shot_aspect(Options& options, std::string_view text, const OptionRule& rule)
{
    return chosen(options.shot_aspect, record_aspects, rule, text, "shot aspect");
}

std::optional<std::string> set_record_frames(Options& options, std::string_view text, const OptionRule& rule)
{
    constexpr platform::RecordFrames frames[] = { platform::RecordFrames::Frames, platform::RecordFrames::Screen };
    return chosen(options.recording.frames, frames, rule, text, "recording frames");
}

std::optional<std::string> set_record_start(Options& options, std::string_view text, const OptionRule& rule)
{
    constexpr platform::RecordStart starts[] = { platform::RecordStart::Beginning, platform::RecordStart::Still };
    return chosen(options.recording.start, starts, rule, text, "recording start");
}

std::optional<std::string> set_aspect(Options& options, std::string_view text, const OptionRule& rule)
{
    // FourThree comes first here, unlike in record_aspects, to match window_aspect_words.
    constexpr platform::DisplayShape shapes[] = { platform::DisplayShape::FourThree, platform::DisplayShape::Square };
    return chosen(options.backend.shape, shapes, rule, text, "aspect");
}

std::optional<std::string> set_scale(Options& options, std::string_view text, const OptionRule& rule)
{
    return counted(options.backend.window_scale, rule, text, "scale");
}

std::optional<std::string> set_scale_mode(Options& options, std::string_view text, const OptionRule& rule)
{
    constexpr platform::ScaleMode modes[] = { platform::ScaleMode::Sharp, platform::ScaleMode::Whole };
    return chosen(options.backend.scale_mode, modes, rule, text, "scale mode");
}

std::optional<std::string> set_speed(Options& options, std::string_view text, const OptionRule&)
{
    // A speed may be a word or a factor, so it cannot go through chosen, which knows only words.
    // The limits in the message come from the constants, while the help in the table below writes
    // them out as text.
    const auto value = speed_of(text);
    if (!value)
        return "bad speed " + quoted(text) + " (write original, max or a factor from " + number(min_speed) + " to "
            + number(max_speed) + ")";
    options.speed = *value;
    return std::nullopt;
}

std::optional<std::string> set_attract(Options& options, std::string_view text, const OptionRule& rule)
{
    // The last argument only changes the message, to ask for seconds. A bare --attract arrives
    // here as "5", the rule's value_alone, and is read like a typed one.
    return counted(options.attract_seconds, rule, text, "attract time", "a whole number of seconds");
}

std::optional<std::string> set_attract_return(Options& options, std::string_view text, const OptionRule& rule)
{
    return counted(options.attract_return_seconds, rule, text, "attract return time", "a whole number of seconds");
}

std::optional<std::string> set_cycles(Options& options, std::string_view text, const OptionRule& rule)
{
    return counted(options.cycles, rule, text, "number of cycles");
}

std::optional<std::string> set_monitor(Options& options, std::string_view text, const OptionRule& rule)
{
    // The setter does not look into the rule's words, so a word added to monitor_words is accepted
    // only once monitor_of knows it too.
    const auto monitor = monitor_of(text);
    if (!monitor)
        return "unknown monitor " + quoted(text) + " " + choose(rule);
    options.look.monitor = *monitor;
    return std::nullopt;
}

std::optional<std::string> set_palette(Options& options, std::string_view text, const OptionRule& rule)
{
    const auto colour6 = colour6_of(text);
    if (!colour6)
        return "unknown palette " + quoted(text) + " " + choose(rule);
    options.look.colour6 = *colour6;
    return std::nullopt;
}

std::optional<std::string> set_files_look(Options& options, std::string_view text, const OptionRule& rule)
{
    // By position: "adapter" is false and "monitor" is true.
    constexpr bool follows[] = { false, true };
    return chosen(options.files_follow_look, follows, rule, text, "files look");
}

std::optional<std::string> set_crt(Options& options, std::string_view text, const OptionRule& rule)
{
    // on is the first of on_off_words, hence true before false.
    constexpr bool on[] = { true, false };
    // Only whether chosen failed matters here. Its own message is dropped, because a list of the
    // words would not say that --crt may also stand alone.
    if (chosen(options.backend.crt, on, rule, text, "--crt value"))
        return "bad --crt value " + quoted(text) + " (write --crt, --crt=on or --crt=off)";
    return std::nullopt;
}

std::optional<std::string> set_screenshot_scale(Options& options, std::string_view text, const OptionRule& rule)
{
    return counted(options.backend.screenshot_scale, rule, text, "screenshot scale");
}

std::optional<std::string> set_terminal_graphics(Options& options, std::string_view text, const OptionRule& rule)
{
    using platform::TerminalGraphics;
    constexpr TerminalGraphics kinds[]
        = { TerminalGraphics::Auto, TerminalGraphics::Kitty, TerminalGraphics::Sixel, TerminalGraphics::Blocks };
    return chosen(options.backend.terminal_graphics, kinds, rule, text, "terminal graphics");
}

std::optional<std::string> set_colours(Options& options, std::string_view text, const OptionRule& rule)
{
    using platform::TerminalColours;
    // By position again: "16" is Standard16, "256" is Palette256 and "24bit" is TrueColour. A new
    // kind needs its word at the same place in colours_words, as one in set_terminal_graphics does
    // in graphics_words.
    constexpr TerminalColours kinds[] = { TerminalColours::Auto, TerminalColours::Standard16,
        TerminalColours::Palette256, TerminalColours::TrueColour };
    return chosen(options.backend.terminal_colours, kinds, rule, text, "colours");
}

// In the order of the help.
constexpr OptionRule rules[] = {
    { .name = "--display",
        .value = "NAME",
        .help = "where to show it: window, terminal, headless, or auto (the window when there is a desktop, "
                "else the terminal when standard input and output are one)",
        .set = set_display,
        .words = display_words },
    { .name = "--speed",
        .value = "SPEED",
        .help = "original (the default when something is shown), max (no waiting; the headless default) or a "
                "factor from 0.01 to 1000, such as 2",
        .set = set_speed,
        .words = speed_words,
        .other = "X",
        .on_page = true },
    { .name = "--keys",
        .value = "TEXT",
        .help = "the keys typed first, in order (headless: all of them); \\r Return, \\b Backspace, \\e Esc, "
                "\\t Tab, \\\\ backslash, \\xHH a character code, \\{left} \\{f1} ... keys without a character "
                "code",
        .set = set_keys,
        .completion = Completion::Anything,
        .on_page = true },
    { .name = "--shot",
        .value = "N:FILE",
        .help = "write the screen when the N-th pause of the animation begins (1 is the finished still picture); "
                "--shot=end:FILE when the program ends; a FILE ending in .png gets a picture, .txt the text; "
                "given as often as wanted",
        .set = add_shot,
        .words = shot_endings,
        .completion = Completion::Shot,
        .once = false },
    { .name = "--shot-aspect",
        .value = "SHAPE",
        .help = "square: the dots as they are, 320x200 (the default); 4:3: 640x480, as a 4:3 recording shows "
                "the screen",
        .set = set_shot_aspect,
        .words = aspect_words },
    { .name = "--record",
        .value = "FILE",
        .help = "record the screens as shown, as an animated GIF (.gif), PNG (.png), lossless WebP (.webp) "
                "or lossless WebM video (.webm) that plays at the original pace whatever the speed",
        .set = set_record,
        .words = record_endings,
        .completion = Completion::Files },
    { .name = "--record-scale",
        .value = "N",
        .help = "the recording N times 640x400 or 640x480 (1 to 8; 1)",
        .set = set_record_scale,
        .highest = platform::max_record_scale },
    { .name = "--record-aspect",
        .value = "SHAPE",
        .help = "square pixels, 640x400 (the default), or 4:3 as on the original monitor, 640x480",
        .set = set_record_aspect,
        .words = aspect_words },
    { .name = "--record-frames",
        .value = "WHAT",
        .help = "frames: one recorded frame for each frame of the animation (the default); screen: every "
                "state shown",
        .set = set_record_frames,
        .words = frames_words },
    { .name = "--record-start",
        .value = "WHEN",
        .help = "beginning (the default), or still: from the finished still picture to the end of the "
                "animation",
        .set = set_record_start,
        .words = start_words },
    { .name = "--aspect",
        .value = "SHAPE",
        .help = "window: 4:3 as on the original monitor (the default), or square for square pixels of the "
                "picture",
        .set = set_aspect,
        .words = window_aspect_words },
    { .name = "--scale",
        .value = "N",
        .help = "window: open at N times 320x240 (1 to 12), or at the largest whole factor that fits the desktop",
        .set = set_scale,
        .highest = 12 },
    { .name = "--scale-mode",
        .value = "MODE",
        .help = "window: sharp (the default: the largest picture of the display's shape that fits, each dot "
                "enlarged by whole factors, then smoothly to the size), or whole (only the largest whole multiple "
                "of 320x240, 320x200 with square pixels, that fits, with a black border)",
        .set = set_scale_mode,
        .words = scale_mode_words },
    { .name = "--attract",
        .value = "SECONDS",
        .help = "run unattended: at a prompt that nobody answers within SECONDS (5), Return is typed; a key "
                "typed by a person ends it, until --attract-return says",
        .set = set_attract,
        .value_alone = "5",
        .highest = 3600,
        .on_page = true },
    { .name = "--attract-return",
        .value = "SECONDS",
        .help = "with --attract: once no key has come at a prompt for SECONDS (60), the unattended mode is back",
        .set = set_attract_return,
        .highest = 3600 },
    { .name = "--cycles",
        .value = "N",
        .help = "end after N cycles of the demonstration (status 0), 1 to 1000000",
        .set = set_cycles,
        .highest = 1'000'000,
        .on_page = true },
    { .name = "--monitor",
        .value = "MONITOR",
        .help = "the monitor it is seen on: colour (the default), or a monochrome green, amber or white one, "
                "which shows the colours of a palette as levels far apart",
        .set = set_monitor,
        .words = monitor_words,
        .on_page = true },
    { .name = "--palette",
        .value = "COLOUR6",
        .help = "colour 6 as this adapter makes it, brown (the default), or the dark yellow some monitors show",
        .set = set_palette,
        .words = palette_words,
        .on_page = true },
    { .name = "--files-look",
        .value = "LOOK",
        .help = "shots and recordings in the adapter's own colours, adapter (the default), or in the --monitor "
                "and --palette look, monitor",
        .set = set_files_look,
        .words = files_look_words },
    { .name = "--crt",
        .value = "on|off",
        .help = "window and web page: the look of a picture tube, soft beams for the rows, a faint mask and a "
                "little bloom",
        .set = set_crt,
        .value_alone = "on",
        .words = on_off_words,
        .on_page = true },
    { .name = "--screenshot-scale",
        .value = "N",
        .help = "window: F12 writes N times 320x200 (1 to 8); by default the picture as shown, in full screen "
                "at the whole factor across that fits, in the display's shape",
        .set = set_screenshot_scale,
        .highest = 8 },
    { .name = "--terminal-graphics",
        .value = "KIND",
        .help = "terminal: how the graphics screen is drawn: auto (the default: asks the terminal), kitty (the "
                "kitty graphics protocol), sixel, or blocks (half-block characters, which every terminal shows)",
        .set = set_terminal_graphics,
        .words = graphics_words },
    { .name = "--colours",
        .value = "COLOURS",
        .help = "terminal: auto (the default: as COLORTERM and TERM say), 16 (the standard colours), 256, or "
                "24bit",
        .set = set_colours,
        .words = colours_words },
    { .name = "--completion",
        .value = "SHELL",
        .help = "write the completion of these options for SHELL (bash) to standard output",
        .words = shell_words },
    { .name = "--help", .help = "show this text", .short_name = "-h" },
    { .name = "--version", .help = "show the version", .short_name = "-V" },
};

// The value as the usage line shows it.
std::string usage_value(const OptionRule& rule)
{
    // The forms a value can take: --record gives FILE with each ending, such as FILE.gif, and
    // --speed gives its words and then its other form, original|max|X. A rule with none of these,
    // such as --cycles, shows its placeholder N.
    std::vector<std::string> forms;
    if (rule.completion == Completion::Shot)
        forms = { "N:FILE", "end:FILE" };
    else if (rule.completion == Completion::Files)
        for (const std::string& ending : rule.words())
            forms.push_back("FILE" + ending);
    else if (rule.words != nullptr && rule.highest == 0)
        forms = rule.words();
    if (!rule.other.empty())
        forms.emplace_back(rule.other);
    if (forms.empty())
        return std::string(rule.value);
    std::string text;
    for (const std::string& form : forms)
        text += (text.empty() ? "" : "|") + form;
    return text;
}

// "--name=VALUE", "--name[=VALUE]" or "--name".
std::string with_value(const OptionRule& rule, const std::string& value)
{
    if (rule.value.empty())
        return std::string(rule.name);
    // Brackets mark a value that may be left out: --crt[=on|off] against --speed=original|max|X.
    if (!rule.value_alone.empty())
        return std::string(rule.name) + "[=" + value + "]";
    return std::string(rule.name) + "=" + value;
}

// The help's paragraph for one option: the option from column 2, its text
// from column 22 (on a line of its own when the option reaches past column
// 19, so that two blanks always stand between them), wrapped at column 79.
std::string help_entry(const OptionRule& rule)
{
    constexpr std::size_t text_column = 22;
    constexpr std::size_t width = 79;
    std::string line = "  ";
    if (!rule.short_name.empty())
        line += std::string(rule.short_name) + ", ";
    line += with_value(rule, std::string(rule.value));
    std::string text;
    // Finishes the current line and starts the next one with the blanks before the text column.
    // The last line does not pass through here; the return adds it.
    const auto next_line = [&] {
        text += line + "\n";
        line.assign(text_column, ' ');
    };
    // The 2 stands for the blanks that must follow the option. "  --attract[=SECONDS]" has 21
    // characters, and 21 + 2 is more than 22, so its text starts on the next line; an option that
    // ends at 20 is padded instead.
    if (line.size() + 2 > text_column)
        next_line();
    else
        line.resize(text_column, ' ');
    std::string_view words = rule.help;
    bool first = true;
    while (!words.empty()) {
        // The help is split at single blanks. At the last word blank is npos, so substr takes all
        // that is left and words becomes empty, which ends the loop.
        const std::size_t blank = words.find(' ');
        const std::string_view word = words.substr(0, blank);
        words = blank == std::string_view::npos ? std::string_view {} : words.substr(blank + 1);
        // The 1 is the blank before the word: a line of 70 takes a word of 8, since 79 is not
        // beyond the width, but not one of 9. The first word neither breaks the line nor gets a
        // blank, as the line already stands at the text column. A word that starts a new line gets
        // no blank either.
        if (!first && line.size() + 1 + word.size() > width)
            next_line();
        else if (!first)
            line += ' ';
        line += word;
        first = false;
    }
    return text + line + "\n";
}

const OptionRule* rule_named(std::string_view name)
{
    for (const OptionRule& rule : rules) {
        // Names must match in full; no shortened form is tried. Without the test for an empty
        // short name, an empty argument would match the first rule that has none. The pointer
        // returned stays valid for the whole run, as the table is constant.
        if (rule.name == name || (!rule.short_name.empty() && rule.short_name == name))
            return &rule;
    }
    return nullptr;
}

// Takes one option's value, given at most once where it must be.
std::optional<std::string> take(
    Options& options, std::vector<std::string_view>& given, const OptionRule& rule, std::string_view value)
{
    // Compares the rule's own name, not what was typed. The list belongs to the caller, so each
    // parse starts with an empty one.
    if (rule.once && std::find(given.begin(), given.end(), rule.name) != given.end())
        return std::string(rule.name) + " is given twice";
    given.push_back(rule.name);
    // The rule goes along because the setter reads its words and its highest number. The pointer
    // is not tested here: a rule without a setter must not reach this call.
    return rule.set(options, value, rule);
}

// What an option without a setter prints, or the message that says what is
// wrong with its value.
std::variant<Exit, std::string> ending(const OptionRule& rule, std::string_view value)
{
    // Rules without a setter are told apart by name, and whatever is neither --help nor --version
    // is taken for --completion. Another such rule needs a branch of its own above that.
    if (rule.name == "--help")
        return Exit { 0, help_text() };
    if (rule.name == "--version")
        return Exit { 0, std::string("ormit-demo ") + ORMIT_VERSION + "\n" };
    // The word only has to be in the list; which one it was is not passed on. A second shell in
    // shell_words would need a choice here as well.
    if (!word_index(rule, value))
        return "unknown shell " + quoted(value) + " " + choose(rule);
    return Exit { 0, bash_completion() };
}

// A shot's value: N: or end:, then a file with one of the endings, which
// stand between the parentheses of the pattern.
constexpr std::string_view shot_completion = R"(# N:FILE or end:FILE: the file after the colon.
if [[ $cur == *:* ]]; then
    local moment=${cur%%:*} whole=$cur
    cur=${cur#*:}
    _filedir '@()'
    COMPREPLY=("${COMPREPLY[@]/#/$moment:}")
    __ltrim_colon_completions "$whole"
else
    COMPREPLY=($(compgen -W '1: end:' -- "$cur"))
    compopt -o nospace
fi
)";

// Each line of lines after by.
std::string indented(const std::string& lines, std::string_view by)
{
    // The lines must end with a line feed, as those of both callers do by adding "return\n".
    // Without it the last find gives npos, npos + 1 wraps to 0, and the loop would start over from
    // the first line.
    std::string text;
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = lines.find('\n', start);
        text += std::string(by) + lines.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return text;
}

// The bash case for one option's value after "--name=" or "--name ".
std::string completion_case(const OptionRule& rule)
{
    std::string offer;
    // Rules such as --keys and --cycles have no list, so the pointer is tested before the call.
    const std::vector<std::string> words = rule.words != nullptr ? rule.words() : std::vector<std::string> {};
    std::string patterns;
    // Drops the first character, the dot: ".png" and ".txt" become png|txt. The result is used
    // only for Files and Shot, though it is built for the other rules too. An empty word would
    // make substr throw.
    for (const std::string& ending : words)
        patterns += (patterns.empty() ? "" : "|") + ending.substr(1);
    switch (rule.completion) {
    case Completion::Words: {
        std::string list;
        // Numbers are offered only where the list stays short: --scale gets 1 to 12, while
        // --cycles with its million gets none.
        if (rule.highest > 0 && rule.highest <= 12)
            for (int n = 1; n <= rule.highest; ++n)
                list += (list.empty() ? "" : " ") + std::to_string(n);
        for (const std::string& word : words)
            list += (list.empty() ? "" : " ") + word;
        // With nothing to offer, the case holds only its return.
        if (list.empty())
            break;
        offer = "COMPREPLY=($(compgen -W '" + list + "' -- \"$cur\"))\n";
        // The shell breaks words at a colon, so the part of the reply up to it must be cut off
        // again, or completing 4:3 would repeat the "4:".
        if (list.find(':') != std::string::npos)
            offer += "__ltrim_colon_completions \"$cur\"\n";
        break;
    }
    case Completion::Files: offer = "_filedir '@(" + patterns + ")'\n"; break;
    case Completion::Shot:
        // Two past the first @ is just behind "@(", where the endings go in: '@()' becomes
        // '@(png|txt)'. The script has another @ further down, in COMPREPLY[@], so nothing with an
        // @ may be put before the pattern.
        offer = std::string(shot_completion.substr(0, shot_completion.find('@') + 2)) + patterns
            + std::string(shot_completion.substr(shot_completion.find('@') + 2));
        break;
    case Completion::Anything: break;
    }
    std::string text = "        " + std::string(rule.name) + ")\n";
    // The return keeps the names of the options from being offered where a value is expected, even
    // when there is nothing to offer. For an option that may stand alone it runs only when the
    // value follows an =; otherwise the case falls through to the names.
    if (rule.value_alone.empty())
        text += indented(offer + "return\n", "            ");
    else
        // Alone it takes no value: the next word is an option of its own.
        text += "            if $split; then\n" + indented(offer + "return\n", "                ") + "            fi\n";
    return text + "            ;;\n";
}

} // namespace

// A view of the constant table, valid for the whole run.
std::span<const OptionRule> option_rules() { return rules; }

std::string usage_line()
{
    std::string line = "Usage: ormit-demo";
    // Every rule stands in brackets, as none is required. The dots mark one that may be given
    // again, so only --shot has them.
    for (const OptionRule& rule : rules)
        line += " [" + with_value(rule, usage_value(rule)) + "]" + (rule.once ? "" : "...");
    return line + "\n";
}

std::string help_text()
{
    // The usage line ends with a line feed and the raw text begins with one, which makes the blank
    // line between them. The text after the options begins in the same way.
    std::string text = usage_line() + R"(
The self-running graphics demonstration of the ORMIT personal computer.
At the prompt, Return starts the demonstration, any other text goes into the
ticker, N (or n) and Return quits.

Options:
)";
    for (const OptionRule& rule : rules)
        text += help_entry(rule);
    return text + R"(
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

std::string bash_completion()
{
    // In the script, -s splits --option=value and sets split, which the cases and the line after
    // them test. With -n the colon does not break words, so N:FILE and 4:3 arrive whole.
    std::string text = "# bash completion for ormit-demo                           -*- shell-script -*-\n"
                       "# Written by ormit-demo --completion=bash.\n"
                       "\n"
                       "_ormit_demo()\n"
                       "{\n"
                       "    local cur prev words cword split\n"
                       "    # Split --option=value, and keep N:FILE one word.\n"
                       "    _init_completion -s -n : || return\n"
                       "\n"
                       "    case $prev in\n";
    // Filled in the same pass that writes the cases, and put into the script after them.
    std::string names;
    for (const OptionRule& rule : rules) {
        if (!rule.value.empty())
            text += completion_case(rule);
        // An option can be listed in two forms: --help only bare, --speed only as "--speed=", and
        // --crt as both, since its value may be left out. Short names are not offered.
        if (rule.value.empty() || !rule.value_alone.empty())
            names.append(" ").append(rule.name);
        if (!rule.value.empty())
            names.append(" ").append(rule.name).append("=");
    }
    // Each name was added with a blank before it, so substr(1) drops the first one. In the script,
    // a reply that ends with = gets no blank after it, so the value can be typed straight on.
    return text
        + "    esac\n"
          "\n"
          "    $split && return\n"
          "\n"
          "    if [[ $cur == -* ]]; then\n"
          "        COMPREPLY=($(compgen -W '"
        + names.substr(1)
        + "' -- \"$cur\"))\n"
          "        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace\n"
          "    fi\n"
          "} &&\n"
          "    complete -F _ormit_demo ormit-demo\n"
          "\n"
          "# ex: filetype=sh\n";
}

// Arguments are taken from left to right, and the first that ends the run decides: --help after a
// mistake is not reached, and a mistake after --help is not seen. The program's own name at index
// 0 is skipped.
std::variant<Options, Exit> parse_options(int argc, const char* const* argv)
{
    Options options;
    std::vector<std::string_view> given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // --name=value, or --name value.
        const std::size_t equals = argument.find('=');
        // Only the first = splits, so --record=a=b.gif has the value a=b.gif. Without one, equals
        // is npos and the name is the whole argument.
        const std::string_view name = argument.substr(0, equals);
        const OptionRule* rule = rule_named(name);
        // An argument that is no option at all ends up here too, as does a value given to an
        // option that takes none, such as --help=x.
        if (rule == nullptr || (rule->value.empty() && equals != std::string_view::npos))
            return bad("unknown option " + quoted(argument));
        // Four cases in order: the text after =, even when empty; the value an option has when it
        // stands alone; the next argument, whatever it begins with; or a message. An option that
        // may stand alone does not take the next argument, so in "--crt off" the word off is read
        // as an option of its own and refused.
        std::string_view value;
        if (equals != std::string_view::npos)
            value = argument.substr(equals + 1);
        else if (rule->value.empty() || !rule->value_alone.empty())
            value = rule->value_alone;
        else if (i + 1 < argc)
            value = argv[++i];
        else
            return bad(std::string(name) + " needs a value");
        // Such a rule ends the parse either way, with its text or with a message, so it never
        // reaches take.
        if (rule->set == nullptr) {
            auto ended = ending(*rule, value);
            // ended is a local variable, so the text, which can be the whole help, is moved out
            // instead of copied.
            if (auto* exit = std::get_if<Exit>(&ended))
                return std::move(*exit);
            return bad(std::get<std::string>(ended));
        }
        // The setter has already written into options when there is no message.
        if (const auto message = take(options, given, *rule, value))
            return bad(*message);
    }
    return options;
}

// Takes the same rules as the command line, but a mistake comes back as the bare message, without
// a status or the usage line, which speaks of a command.
std::variant<Options, std::string> parse_parameters(const std::vector<std::string_view>& parameters)
{
    Options options;
    std::vector<std::string_view> given;
    for (const std::string_view parameter : parameters) {
        const std::size_t equals = parameter.find('=');
        const std::string_view name = parameter.substr(0, equals);
        std::string_view value = equals == std::string_view::npos ? "" : parameter.substr(equals + 1);
        // Parameters are written without the dashes, so the first two characters of the rule's
        // name are skipped: "speed" finds --speed. A rule that is not on_page is reported as
        // unknown, just like a name that does not exist.
        const auto found = std::find_if(std::begin(rules), std::end(rules),
            [&](const OptionRule& rule) { return rule.on_page && rule.name.substr(2) == name; });
        if (found == std::end(rules))
            return "unknown parameter " + quoted(name);
        // "crt" and "crt=" both mean "on" here, while on the command line --crt= passes an empty
        // value on and is refused. For a rule without a value_alone the value stays empty and the
        // setter judges it.
        if (value.empty())
            value = found->value_alone;
        // There is no way to ending from here, so a rule marked on_page must have a setter, as
        // those in the table do.
        if (const auto message = take(options, given, *found, value))
            return *message;
    }
    return options;
}

} // namespace ormit::app
