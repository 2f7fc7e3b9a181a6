#include "app/options.hpp"

#include "platform/files.hpp"
#include "platform/record/record.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ormit::app {
namespace {

std::variant<Options, Exit> parse(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "ormit-demo");
    return parse_options(static_cast<int>(arguments.size()), arguments.data());
}

TEST(OptionsTest, ValuesAfterAnEqualsSignOrAsTheNextArgument)
{
    for (const auto& arguments : { std::vector<const char*> { "--speed=2", "--display=headless", "--keys=N\\r" },
             std::vector<const char*> { "--speed", "2", "--display", "headless", "--keys", "N\\r" } }) {
        const auto parsed = parse(arguments);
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
    const auto alone = parse({ "--attract", "--cycles", "3" });
    ASSERT_TRUE(std::holds_alternative<Options>(alone)) << std::get<Exit>(alone).message;
    EXPECT_EQ(std::get<Options>(alone).attract_seconds, 5);
    EXPECT_EQ(std::get<Options>(alone).cycles, 3);
    EXPECT_EQ(std::get<Options>(parse({ "--attract=12" })).attract_seconds, 12);
    EXPECT_EQ(std::get<Options>(alone).attract_return_seconds, 60);
    EXPECT_EQ(std::get<Options>(parse({ "--attract", "--attract-return=90" })).attract_return_seconds, 90);
    for (const char* bad : { "--attract=0", "--attract=3601", "--attract=x", "--cycles=0", "--cycles=-1",
             "--attract-return=0", "--attract-return", "--attract-return=x" })
        EXPECT_TRUE(std::holds_alternative<Exit>(parse({ bad }))) << bad;
}

TEST(OptionsTest, ARefusalShowsControlCharactersOfTheValueAsCodes)
{
    const auto parsed = parse({ "--display=\n\x1b[2J" });
    ASSERT_TRUE(std::holds_alternative<Exit>(parsed));
    const std::string& message = std::get<Exit>(parsed).message;
    EXPECT_EQ(message.substr(0, message.find('\n')),
        "ormit-demo: unknown display '\\x0A\\x1B[2J' (choose "
            + message.substr(message.find("(choose ") + 8, message.find(')') - message.find("(choose ") - 8) + ")");
    EXPECT_EQ(message.find('\x1b'), std::string::npos);
}

TEST(OptionsTest, SpeedsAtTheEdgesOfTheRangeShotsRepeatedAndEndingsInAnyCase)
{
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
    const auto shot = parse({ "--shot=1:a.png" });
    EXPECT_EQ(std::holds_alternative<Options>(shot), platform::can_write_png());
    for (const auto& [path, format] : { std::pair { "--record=C.GIF", platform::RecordFormat::Gif },
             std::pair { "--record=c.Png", platform::RecordFormat::Png },
             std::pair { "--record=c.webp", platform::RecordFormat::Webp } }) {
        const auto record = parse({ path });
        EXPECT_EQ(std::holds_alternative<Options>(record), platform::can_record(format)) << path;
    }
    EXPECT_EQ(std::holds_alternative<Options>(parse({ "--shot=1:A.PNG" })), platform::can_write_png());
    EXPECT_TRUE(std::holds_alternative<Options>(parse({ "--shot=1:a.txt" })));
}

TEST(OptionsTest, TheMonitorLookAndTheWindowsLookOptions)
{
    const auto parsed = parse(
        { "--monitor=amber", "--palette", "dark-yellow", "--files-look=monitor", "--crt", "--screenshot-scale=1" });
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<Exit>(parsed).message;
    const auto& options = std::get<Options>(parsed);
    EXPECT_EQ(options.look.monitor, platform::Monitor::Amber);
    EXPECT_EQ(options.look.colour6, platform::Colour6::DarkYellow);
    EXPECT_TRUE(options.files_follow_look);
    EXPECT_TRUE(options.backend.crt);
    EXPECT_EQ(options.backend.screenshot_scale, 1);
    const auto defaults = std::get<Options>(parse({}));
    EXPECT_EQ(defaults.look.monitor, platform::Monitor::Colour);
    EXPECT_EQ(defaults.look.colour6, platform::Colour6::Brown);
    EXPECT_FALSE(defaults.files_follow_look);
    EXPECT_FALSE(defaults.backend.crt);
    for (const char* wrong :
        { "--monitor=blue", "--palette=yellow", "--files-look=screen", "--crt=yes", "--screenshot-scale=9" }) {
        const auto refused = parse({ wrong });
        ASSERT_TRUE(std::holds_alternative<Exit>(refused)) << wrong;
        EXPECT_EQ(std::get<Exit>(refused).status, 2) << wrong;
    }
}

} // namespace
} // namespace ormit::app
