/*
 * Checks the reading of the command line and the texts that must agree with it. Arguments go
 * through parse to parse_options, which gives a variant: Options for a run, or an Exit with a
 * message and a status, 2 for a refusal and 0 for help, version or completion. The table from
 * option_rules drives the checks of usage, help, completion and README, so a new rule is held to
 * all of them. Page parameters are compared with the options they stand for.
 */
#include "app/options.hpp"

#include "platform/files.hpp"
#include "platform/record/record.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <fstream>
#include <sstream>
#include <vector>

namespace ormit::app {
namespace {

// The program's name goes first, as in a real argument list. The vector is a copy but its pointers
// are not, so the strings must live until the call returns.
std::variant<Options, Exit> parse(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "ormit-demo");
    return parse_options(static_cast<int>(arguments.size()), arguments.data());
}

TEST(OptionsTest, ValuesAfterAnEqualsSignOrAsTheNextArgument)
{
    // Both spellings must give the same Options. The key text holds a backslash and an r, which
    // the key script turns into character 13.
    for (const auto& arguments : { std::vector<const char*> { "--speed=2", "--display=headless", "--keys=N\\r" },
             std::vector<const char*> { "--speed", "2", "--display", "headless", "--keys", "N\\r" } }) {
        const auto parsed = parse(arguments);
        // The message after << is evaluated only when the assertion fails, and then the variant
        // does hold an Exit; std::get would throw otherwise.
        ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<Exit>(parsed).message;
        const auto& options = std::get<Options>(parsed);
        ASSERT_TRUE(options.speed.has_value());
        EXPECT_EQ(options.speed->pacing, platform::Pacing::Timed);
        EXPECT_EQ(options.speed->factor, 2.0);
        EXPECT_EQ(options.display, "headless");
        EXPECT_EQ(options.keys, (std::vector<Key> { char_key('N'), char_key('\r') }));
    }
}

TEST(OptionsTest, RefusalsAreOneLineAndStatusTwo)
{
    struct Case {
        std::vector<const char*> arguments;
        const char* said;
    };
    // Each entry holds arguments and a part of the message they must give. A speed may be too
    // small, too large or no number. A file name needs more than its ending, so .gif and out/.WEBP
    // are refused. A repeated option is refused even with the same value.
    const std::vector<Case> cases {
        { { "--speed=1e-9" }, "bad speed" },
        { { "--speed=1e-308" }, "bad speed" },
        { { "--speed=1001" }, "bad speed" },
        { { "--speed=1e300" }, "bad speed" },
        { { "--speed=nan" }, "bad speed" },
        { { "--speed=2", "--speed=3" }, "--speed is given twice" },
        { { "--display=headless", "--display", "headless" }, "--display is given twice" },
        { { "--keys=a", "--keys=b" }, "--keys is given twice" },
        { { "--speed" }, "--speed needs a value" },
        { { "--display=nowhere" }, "unknown display" },
        { { "--keys=\\q" }, "bad keys" },
        { { "--record=a.jpg" }, "bad recording" },
        { { "--record=.gif" }, "bad recording" },
        { { "--record=out/.WEBP" }, "bad recording" },
        { { "--shot=1:.png" }, "bad shot" },
        { { "--shot=end:shots/.txt" }, "bad shot" },
        { { "--cycles=1000001" }, "bad number of cycles" },
        { { "--completion=zsh" }, "unknown shell" },
        { { "--help=me" }, "unknown option" },
        { { "--record-aspect=wide" }, "unknown recording aspect" },
        { { "--shot-aspect=16:9" }, "unknown shot aspect" },
        { { "--record-frames=all" }, "unknown recording frames" },
        { { "--record-start=end" }, "unknown recording start" },
        { { "--record-scale=9" }, "bad recording scale" },
        { { "--frobnicate" }, "unknown option" },
        { { "-x" }, "unknown option" },
    };
    for (const Case& c : cases) {
        const auto parsed = parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<Exit>(parsed)) << c.said;
        const Exit& exit = std::get<Exit>(parsed);
        EXPECT_EQ(exit.status, 2) << c.said;
        EXPECT_EQ(exit.message.rfind("ormit-demo: ", 0), 0U) << exit.message;
        EXPECT_NE(exit.message.find(c.said), std::string::npos) << exit.message;
    }
}

TEST(OptionsTest, TheUnattendedModeTakesItsSecondsOnlyAfterAnEqualsSign)
{
    // --attract does not take the next argument as its value: here it gets the default of 5
    // seconds, and 3 belongs to --cycles.
    const auto alone = parse({ "--attract", "--cycles", "3" });
    ASSERT_TRUE(std::holds_alternative<Options>(alone)) << std::get<Exit>(alone).message;
    EXPECT_EQ(std::get<Options>(alone).attract_seconds, 5);
    EXPECT_EQ(std::get<Options>(alone).cycles, 3);
    EXPECT_EQ(std::get<Options>(parse({ "--attract=12" })).attract_seconds, 12);
    EXPECT_EQ(std::get<Options>(alone).attract_return_seconds, 60);
    EXPECT_EQ(std::get<Options>(parse({ "--attract", "--attract-return=90" })).attract_return_seconds, 90);
    // 0 and 3601 lie outside the range of seconds. --attract-return needs a value, so unlike
    // --attract it is refused alone.
    for (const char* bad : { "--attract=0", "--attract=3601", "--attract=x", "--cycles=0", "--cycles=-1",
             "--attract-return=0", "--attract-return", "--attract-return=x" })
        EXPECT_TRUE(std::holds_alternative<Exit>(parse({ bad }))) << bad;
}

TEST(OptionsTest, ARefusalShowsControlCharactersOfTheValueAsCodes)
{
    const auto parsed = parse({ "--display=\n\x1b[2J" });
    ASSERT_TRUE(std::holds_alternative<Exit>(parsed));
    const std::string& message = std::get<Exit>(parsed).message;
    // A raw line break in the value would cut this first line short and fail the comparison. The
    // list of displays is copied from the message itself, so the check holds whatever displays the
    // build has; 8 is the length of "(choose ".
    EXPECT_EQ(message.substr(0, message.find('\n')),
        "ormit-demo: unknown display '\\x0A\\x1B[2J' (choose "
            + message.substr(message.find("(choose ") + 8, message.find(')') - message.find("(choose ") - 8) + ")");
    EXPECT_EQ(message.find('\x1b'), std::string::npos);
}

TEST(OptionsTest, SpeedsAtTheEdgesOfTheRangeShotsRepeatedAndEndingsInAnyCase)
{
    // The limits themselves are accepted, 0.01 here and 1000 below. --shot may be repeated, unlike
    // --speed, and each use adds an entry.
    const auto parsed = parse({ "--speed=0.01", "--shot=1:A.TXT", "--shot=end:b.txt" });
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<Exit>(parsed).message;
    const auto& options = std::get<Options>(parsed);
    EXPECT_EQ(options.speed->factor, 0.01);
    EXPECT_EQ(options.shots.size(), 2U);
    EXPECT_TRUE(std::holds_alternative<Options>(parse({ "--speed=1000" })));
    EXPECT_EQ(std::get<Options>(parse({ "--speed=max" })).speed->pacing, platform::Pacing::Unlimited);
    for (const char* flag : { "-h", "--help", "-V", "--version" }) {
        const auto exit = parse({ flag });
        ASSERT_TRUE(std::holds_alternative<Exit>(exit));
        EXPECT_EQ(std::get<Exit>(exit).status, 0);
    }
}

TEST(OptionsTest, FilesThatThisBuildCannotWriteAreRefusedBeforeTheRun)
{
    // Whether PNG can be written depends on the build, so the platform is asked for the expected
    // result: the option must be accepted exactly when the file could be written. The recording
    // formats below follow the same rule.
    const auto shot = parse({ "--shot=1:a.png" });
    EXPECT_EQ(std::holds_alternative<Options>(shot), platform::can_write_png());
    for (const auto& [path, format] : { std::pair { "--record=C.GIF", platform::RecordFormat::Gif },
             std::pair { "--record=c.Png", platform::RecordFormat::Png },
             std::pair { "--record=c.webp", platform::RecordFormat::Webp },
             std::pair { "--record=c.WebM", platform::RecordFormat::Webm } }) {
        const auto record = parse({ path });
        EXPECT_EQ(std::holds_alternative<Options>(record), platform::can_record(format)) << path;
    }
    EXPECT_EQ(std::holds_alternative<Options>(parse({ "--shot=1:A.PNG" })), platform::can_write_png());
    EXPECT_TRUE(std::holds_alternative<Options>(parse({ "--shot=1:a.txt" })));
}

TEST(OptionsTest, TheMonitorLookAndTheWindowsLookOptions)
{
    const auto parsed = parse({ "--monitor=amber", "--palette", "dark-yellow", "--files-look=monitor", "--crt",
        "--screenshot-scale=1", "--scale-mode=whole" });
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<Exit>(parsed).message;
    const auto& options = std::get<Options>(parsed);
    EXPECT_EQ(options.look.monitor, platform::Monitor::Amber);
    EXPECT_EQ(options.look.colour6, platform::Colour6::DarkYellow);
    EXPECT_TRUE(options.files_follow_look);
    EXPECT_TRUE(options.backend.crt);
    EXPECT_EQ(options.backend.screenshot_scale, 1);
    EXPECT_EQ(options.backend.scale_mode, platform::ScaleMode::Whole);
    // With no arguments these fields hold other values than above, so the results above came from
    // the options.
    const auto defaults = std::get<Options>(parse({}));
    EXPECT_EQ(defaults.look.monitor, platform::Monitor::Colour);
    EXPECT_EQ(defaults.look.colour6, platform::Colour6::Brown);
    EXPECT_FALSE(defaults.files_follow_look);
    EXPECT_FALSE(defaults.backend.crt);
    EXPECT_EQ(defaults.backend.scale_mode, platform::ScaleMode::Sharp);
    for (const char* wrong : { "--monitor=blue", "--palette=yellow", "--files-look=screen", "--crt=yes",
             "--screenshot-scale=9", "--scale-mode=integer" }) {
        const auto refused = parse({ wrong });
        ASSERT_TRUE(std::holds_alternative<Exit>(refused)) << wrong;
        EXPECT_EQ(std::get<Exit>(refused).status, 2) << wrong;
    }
}

// Each line of text that holds the option's name as a word of its own (not
// as the start of a longer name such as --record-scale for --record).
bool names(std::string_view text, std::string_view name)
{
    // A match inside a longer name is passed over and the search goes on one character later. With
    // --record, the text "--record-scale=2 --record=a" matches at the second place, since a hyphen
    // follows the first.
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        const bool starts = at == 0 || (text[at - 1] != '-' && !std::isalnum(static_cast<unsigned char>(text[at - 1])));
        if (starts
            && (end == text.size() || (text[end] != '-' && !std::isalnum(static_cast<unsigned char>(text[end])))))
            return true;
    }
    return false;
}

TEST(OptionsTest, EveryOptionIsInTheUsageTheHelpAndTheCompletion)
{
    const std::string usage = usage_line();
    const std::string help = help_text();
    const std::string completion = bash_completion();
    // Only what follows the start of the word list counts as offered. Without such a list find
    // gives npos and substr throws, which fails the test.
    const std::string offered = completion.substr(completion.find("compgen -W '--"));
    for (const OptionRule& rule : option_rules()) {
        const std::string name(rule.name);
        EXPECT_TRUE(names(usage, "[" + name)) << name;
        // As help2man reads an option: from column 2 (or after its short
        // name), then two blanks or the end of the line before its text.
        const std::string head = "\n  " + (rule.short_name.empty() ? "" : std::string(rule.short_name) + ", ") + name;
        // head also fits the start of a longer name, so the character after it must end the name:
        // for --record, a line with --record-scale is skipped because a hyphen is none of the
        // four.
        std::size_t at = help.find(head);
        while (at != std::string::npos && std::string_view("=[ \n").find(help[at + head.size()]) == std::string::npos)
            at = help.find(head, at + 1);
        ASSERT_NE(at, std::string::npos) << name;
        // end is where the option with its value form stops. One blank there would run the option
        // into its text, so two blanks or a line end are required.
        const std::size_t end = help.find_first_of(" \n", at + head.size());
        EXPECT_TRUE(help[end] == '\n' || help.compare(end, 2, "  ") == 0) << help.substr(at, 40);
        EXPECT_TRUE(names(offered, name)) << name;
        // An option with a value needs its own case label in the completion script, alone on a
        // line and indented by eight blanks; the check depends on that layout.
        if (!rule.value.empty()) {
            EXPECT_NE(completion.find("\n        " + name + ")\n"), std::string::npos) << name;
        }
    }
    for (const char* wanted : { "--terminal-graphics", "--colours" })
        EXPECT_TRUE(names(offered, wanted)) << wanted;
}

TEST(OptionsTest, EveryValueTheUsageOffersIsTaken)
{
    for (const OptionRule& rule : option_rules()) {
        // Rules without a setter or a word list are left out, and so are those whose completion is
        // of another kind.
        if (rule.set == nullptr || rule.words == nullptr || rule.completion != Completion::Words)
            continue;
        for (const std::string& word : rule.words()) {
            const std::string argument = std::string(rule.name) + "=" + word;
            const auto parsed = parse({ argument.c_str() });
            EXPECT_TRUE(std::holds_alternative<Options>(parsed)) << argument;
        }
    }
    // --completion is tried apart, since it gives an Exit with status 0 whose message is the whole
    // script.
    const auto completion = parse({ "--completion", "bash" });
    ASSERT_TRUE(std::holds_alternative<Exit>(completion));
    EXPECT_EQ(std::get<Exit>(completion).status, 0);
    EXPECT_EQ(std::get<Exit>(completion).message, bash_completion());
}

TEST(OptionsTest, ThePagesParametersAreReadAsTheirOptions)
{
    struct Case {
        const char* parameter;
        const char* option;
    };
    // A page parameter is written as the option without its hyphens. An empty value counts as none
    // for attract, which has a default; cycles= is refused further down.
    const std::vector<Case> cases {
        { "keys=n\\r", "--keys=n\\r" },
        { "speed=max", "--speed=max" },
        { "speed=2.5", "--speed=2.5" },
        { "attract", "--attract" },
        { "attract=", "--attract" },
        { "attract=12", "--attract=12" },
        { "cycles=5000", "--cycles=5000" },
        { "cycles=1000000", "--cycles=1000000" },
        { "monitor=amber", "--monitor=amber" },
        { "palette=dark-yellow", "--palette=dark-yellow" },
        { "crt=on", "--crt=on" },
    };
    // Keeps the list above complete: a rule marked for the page fails here until a case starts
    // with its name. substr drops the two hyphens, so --cycles is looked for as cycles.
    for (const OptionRule& rule : option_rules()) {
        if (!rule.on_page)
            continue;
        const std::string name(rule.name.substr(2));
        EXPECT_TRUE(std::any_of(cases.begin(), cases.end(),
            [&](const Case& c) { return std::string_view(c.parameter).substr(0, name.size()) == name; }))
            << "no case for the page's " << name;
    }
    for (const Case& c : cases) {
        const auto page = parse_parameters({ c.parameter });
        ASSERT_TRUE(std::holds_alternative<Options>(page)) << c.parameter << ": " << std::get<std::string>(page);
        const auto line = parse({ c.option });
        ASSERT_TRUE(std::holds_alternative<Options>(line)) << c.option;
        const auto& a = std::get<Options>(page);
        const auto& b = std::get<Options>(line);
        EXPECT_EQ(a.keys, b.keys) << c.parameter;
        EXPECT_EQ(a.speed.has_value(), b.speed.has_value()) << c.parameter;
        // The check above does not stop the test when only one side has a speed, so both are
        // tested before they are read.
        if (a.speed && b.speed) {
            EXPECT_EQ(std::pair(a.speed->pacing, a.speed->factor), std::pair(b.speed->pacing, b.speed->factor));
        }
        EXPECT_EQ(a.attract_seconds, b.attract_seconds) << c.parameter;
        EXPECT_EQ(a.cycles, b.cycles) << c.parameter;
        EXPECT_EQ(a.look.monitor, b.look.monitor) << c.parameter;
        EXPECT_EQ(a.look.colour6, b.look.colour6) << c.parameter;
        EXPECT_EQ(a.backend.crt, b.backend.crt) << c.parameter;
    }
    // Refused with the command line's words, and what is not on the page
    // is not a parameter.
    for (const auto& [parameter, option] : { std::pair { "cycles=1000001", "--cycles=1000001" },
             std::pair { "attract=3601", "--attract=3601" }, std::pair { "cycles=", "--cycles=" } }) {
        const auto page = parse_parameters({ parameter });
        ASSERT_TRUE(std::holds_alternative<std::string>(page)) << parameter;
        const std::string said = std::get<Exit>(parse({ option })).message;
        // The page's message has no program name before it, and the command line's may go on after
        // its first line, so the name is added and only that line is compared.
        EXPECT_EQ("ormit-demo: " + std::get<std::string>(page), said.substr(0, said.find('\n')));
    }
    // display is an option of the command line only, so the page refuses it by its bare name. A
    // repeated parameter is reported under the option's name.
    EXPECT_EQ(std::get<std::string>(parse_parameters({ "display=headless" })), "unknown parameter 'display'");
    EXPECT_EQ(std::get<std::string>(parse_parameters({ "cycles=2", "cycles=3" })), "--cycles is given twice");
}

TEST(OptionsTest, TheReadmeNamesEveryOptionAndShowsTheUsage)
{
    std::ifstream file(ORMIT_README);
    ASSERT_TRUE(file) << ORMIT_README;
    std::stringstream contents;
    contents << file.rdbuf();
    const std::string readme = contents.str();
    // The option table: its rows start with "| `".
    std::string table;
    std::istringstream lines(readme);
    for (std::string line; std::getline(lines, line);) {
        // Mentions of an option elsewhere in the README do not count: only these rows are
        // gathered, and each name must follow a backquote.
        if (line.rfind("| `", 0) == 0)
            table += line + "\n";
    }
    for (const OptionRule& rule : option_rules())
        EXPECT_TRUE(names(table, "`" + std::string(rule.name))) << "the README's option table lacks " << rule.name;
    // The usage block, as the program prints it but wrapped.
    const std::size_t start = readme.find("```\normit-demo [");
    ASSERT_NE(start, std::string::npos);
    // start + 4 steps over the three backquotes and the line break, so the text begins with the
    // program's name.
    std::string shown = readme.substr(start + 4, readme.find("```", start + 4) - start - 4);
    // Each run of blanks and line breaks becomes one blank, which undoes the wrapping; blanks at
    // the front are dropped. The line break before the closing fence leaves one blank at the end.
    std::string blanks_folded;
    for (const char c : shown) {
        if (c == ' ' || c == '\n') {
            if (!blanks_folded.empty() && blanks_folded.back() != ' ')
                blanks_folded += ' ';
        } else {
            blanks_folded += c;
        }
    }
    // The displays are those of this build: the README names all of them.
    const auto displays_as = [](std::string usage, const std::string& names) {
        // 11 is the length of "[--display="; what stands from there to the next closing bracket is
        // replaced, so auto|headless becomes NAME.
        const std::size_t at = usage.find("[--display=") + 11;
        return usage.replace(at, usage.find(']', at) - at, names);
    };
    EXPECT_TRUE(names(blanks_folded, "[--display=auto|window|terminal|headless]")) << blanks_folded;
    const std::string usage = usage_line();
    // The last character of usage gives way to a blank, to match the one the folding leaves at the
    // end of the README's block. Both display lists become NAME first, since they may differ.
    EXPECT_EQ(
        displays_as("Usage: " + blanks_folded, "NAME"), displays_as(usage.substr(0, usage.size() - 1) + " ", "NAME"));
}

} // namespace
} // namespace ormit::app
