/*
 * Checks how a key script becomes keys and how keys become a script again. parse_key_script
 * answers with a variant, a list of keys or a message, and the tests look at which one it holds
 * before reading it. Well-formed scripts also go through key_script_of and back, malformed ones
 * must give a message, and the length limit is tried at its edge.
 */
#include "app/key_script.hpp"

#include <gtest/gtest.h>

namespace ormit::app {
namespace {

// A refused script is recorded as a failure and gives an empty list; the test then goes on with
// its other cases.
std::vector<Key> keys_of(std::string_view script)
{
    auto parsed = parse_key_script(script);
    EXPECT_TRUE(std::holds_alternative<std::vector<Key>>(parsed)) << script;
    return std::holds_alternative<std::vector<Key>>(parsed) ? std::get<std::vector<Key>>(parsed) : std::vector<Key> {};
}

TEST(KeyScriptTest, CharactersEscapesAndNamedKeys)
{
    struct Case {
        const char* script;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        { "", {} }, { "Hi N", { char_key('H'), char_key('i'), char_key(' '), char_key('N') } },
        { R"(\r\b\e\t\n\\)", { char_key(13), char_key(8), char_key(27), char_key(9), char_key(10), char_key('\\') } },
        { R"(\x41\xff\x0D\x00)", { char_key('A'), char_key(0xFF), char_key(13), char_key(0) } },
        { R"(a\{left}\{f1}\{f12}\{pagedown})",
            { char_key('a'), code_key(KeyCode::Left), code_key(KeyCode::F1), code_key(KeyCode::F12),
                code_key(KeyCode::PageDown) } },
        { "\xD0\x9A\xD1\x8F\xE2\x96\x92", { char_key(0x8A), char_key(0xEF), char_key(0xB1) } }, // К я ▒
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keys_of(c.script), c.keys) << c.script;
        // Written back, the keys read the same.
        EXPECT_EQ(keys_of(key_script_of(c.keys)), c.keys) << c.script;
    }
}

TEST(KeyScriptTest, MalformedScriptsAreRefusedWithAMessage)
{
    // The last three are a character that code page 866 lacks, a byte that UTF-8 never uses and a
    // two-byte character cut short.
    for (const char* script : { R"(\)", R"(ab\)", R"(\x4)", R"(\xg1)", R"(\x)", R"(\{left)", R"(\{nope})", R"(\{})",
             R"(\q)", R"(\R)", "\xC3\xA9", "\xFF", "\xD0" }) {
        const auto parsed = parse_key_script(script);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << script;
        EXPECT_FALSE(std::get<std::string>(parsed).empty()) << script;
    }
}

TEST(KeyScriptTest, AScriptBeyondTheBoundIsRefusedWhole)
{
    // At the bound every byte is read, whatever it is; one byte more and
    // nothing is, even when the script is well formed.
    const std::string longest(max_key_script_length, 'x');
    EXPECT_EQ(keys_of(longest).size(), max_key_script_length);
    for (const std::string& script : { longest + "y", longest + "\\r", std::string(max_key_script_length * 4, 'x') }) {
        const auto parsed = parse_key_script(script);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << script.size();
        EXPECT_EQ(std::get<std::string>(parsed), "the keys are longer than 65536 bytes");
    }
}

} // namespace
} // namespace ormit::app
