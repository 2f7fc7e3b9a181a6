/*
 * Feeds a KeyDecoder bytes as terminals send them, whole and cut into pieces, and compares the
 * keys and replies that come out. A decoder keeps an unfinished sequence between calls of feed;
 * pending tells that one is held, and expire, called when no more bytes came in time, settles it.
 * Keys are appended to the caller's vector, while replies to queries are kept apart and fetched
 * with take_replies. The first tests cover keys, the later ones replies, whose bytes must not turn
 * into keys even when they are cut off or too long to hold.
 */
#include "platform/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace ormit::platform {
// Readable failures: a key as its character code or its key code.
void PrintTo(const Key& key, std::ostream* out)
{
    *out << "Key{" << static_cast<int>(key.character) << ", code " << static_cast<int>(key.code) << "}";
}
} // namespace ormit::platform

namespace ormit::platform::terminal {
namespace {

// What a press gives when it has no code of its own here: Alt with a letter, Left with Ctrl, an
// unknown sequence or a character such as the euro sign.
constexpr Key other = code_key(KeyCode::Other);
constexpr Key esc = char_key(27);
constexpr Key enter = char_key(13);

struct DecodeCase {
    const char* what;
    std::vector<std::string> feeds; // each handed over on its own, as reads deliver them
    // Also the expected answer of pending before the wait ends: a case that needs no expire must
    // leave nothing held.
    bool expire; // the Esc wait ran out after the last feed
    std::vector<Key> keys;
};

// Runs the feeds of one case through a single decoder, so a sequence split over them is joined.
// Whether something was held is read before expire, which settles it; afterwards nothing may be
// held, whether expire was called or not.
std::vector<Key> decode(const DecodeCase& c, bool& pending_before_expire)
{
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (const std::string& bytes : c.feeds)
        decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), keys);
    pending_before_expire = decoder.pending();
    if (c.expire)
        decoder.expire(keys);
    EXPECT_FALSE(decoder.pending()) << c.what;
    return keys;
}

TEST(TerminalKeyDecoderTest, DecodesWhatTerminalsSend)
{
    // Return is given as soon as CR arrives, and an LF directly after it is dropped, even in the
    // next read; two LFs are two Returns. Some strings are written in two parts because a hex
    // escape takes in the hex digits that follow: \x1b and a in one literal would be read as a
    // single number. The Cyrillic letter is U+0434, the fifth small one, and code page 866 starts
    // the small letters at 0xA0, so it becomes 0xA4.
    const std::vector<DecodeCase> cases {
        { "printable characters", { "aZ ~" }, false, { char_key('a'), char_key('Z'), char_key(' '), char_key('~') } },
        { "Return as CR, as LF, and CR LF as one", { "\r", "a\n", "\r\n", "\n\n" }, false,
            { enter, char_key('a'), enter, enter, enter, enter } },
        { "CR LF split over two reads is still one Return", { "\r", "\nx" }, false, { enter, char_key('x') } },
        { "Backspace as DEL and as BS (Ctrl+H)", { "\x7f\x08" }, false, { char_key(8), char_key(8) } },
        { "control keys keep their codes", { "\x03\x04\x1a\x1c\x09" }, false,
            { char_key(3), char_key(4), char_key(26), char_key(28), char_key(9) } },
        { "Esc alone, once the wait runs out", { "\x1b" }, true, { esc } },
        { "Esc twice", { "\x1b\x1b" }, true, { esc, esc } },
        { "Esc just before Return or Ctrl+C is two keys", { "\x1b\r\x1b\x03" }, false,
            { esc, enter, esc, char_key(3) } },
        { "Left arrow, CSI and SS3", { "\x1b[D\x1bOD\x1b[1D" }, false,
            { code_key(KeyCode::Left), code_key(KeyCode::Left), code_key(KeyCode::Left) } },
        { "Left arrow split over reads", { "\x1b", "[", "D" }, false, { code_key(KeyCode::Left) } },
        { "Left with Ctrl or Shift is another key", { "\x1b[1;5D\x1b[1;2D" }, false, { other, other } },
        { "cursor keys", { "\x1b[A\x1b[B\x1b[C\x1b[H\x1b[F" }, false,
            { code_key(KeyCode::Up), code_key(KeyCode::Down), code_key(KeyCode::Right), code_key(KeyCode::Home),
                code_key(KeyCode::End) } },
        { "function keys in their several forms", { "\x1bOP\x1b[11~\x1b[[A\x1b[15~\x1b[24~" }, false,
            { code_key(KeyCode::F1), code_key(KeyCode::F1), code_key(KeyCode::F1), code_key(KeyCode::F5),
                code_key(KeyCode::F12) } },
        { "editing keys", { "\x1b[2~\x1b[3~\x1b[5~\x1b[6~" }, false,
            { code_key(KeyCode::Insert), code_key(KeyCode::Delete), code_key(KeyCode::PageUp),
                code_key(KeyCode::PageDown) } },
        { "unknown sequences are one key each", { "\x1b[99~\x1b[200~\x1b[1;2Zx" }, false,
            { other, other, other, char_key('x') } },
        { "keypad Enter and digits in application mode", { "\x1bOM\x1bOq" }, false, { enter, char_key('1') } },
        { "Alt with a key",
            { "\x1b"
              "a\x1b\x7f" },
            false, { other, other } },
        { "Esc [ without an end, once the wait runs out", { "\x1b[" }, true, { other } },
        { "a control byte breaks a sequence and counts itself", { "\x1b[1\x03" }, false, { other, char_key(3) } },
        { "a Cyrillic letter is its code page 866 code", { "\xd0\xb4" }, false, { char_key(0xA4) } },
        { "other UTF-8 characters are one key each", { "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" }, false,
            { other, other, other } },
        { "a UTF-8 character split over reads", { "\xe2\x82", "\xac" }, false, { other } },
        { "a broken UTF-8 character: the lead byte, then the rest afresh",
            { "\xc3"
              "A\x80\xff" },
            false, { other, char_key('A'), other, other } },
        { "a cut UTF-8 character, once the wait runs out", { "\xe2\x82" }, true, { other } },
        { "overlong forms and surrogates are broken: each byte on its own", { "\xe0\x80\x80\xed\xa0\x80" }, false,
            { other, other, other, other, other, other } },
        { "keys and sequences mixed", { "ab\x1b[Dc\r" }, false,
            { char_key('a'), char_key('b'), code_key(KeyCode::Left), char_key('c'), enter } },
    };
    for (const DecodeCase& c : cases) {
        bool pending = false;
        // decode sets pending, so this comparison has to come before the next.
        EXPECT_EQ(decode(c, pending), c.keys) << c.what;
        EXPECT_EQ(pending, c.expire) << c.what << ": pending only where the wait decides";
    }
}

TEST(TerminalKeyDecoderTest, HeldEscWaitsForWhatFollows)
{
    KeyDecoder decoder;
    std::vector<Key> keys;
    const std::uint8_t escape_byte = 27;
    decoder.feed(std::span(&escape_byte, 1), keys);
    // A lone Esc byte may be the key or the start of a sequence, so it gives no key until more
    // bytes or expire decide.
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(decoder.pending());
    const std::string rest = "OD";
    decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()), keys);
    EXPECT_EQ(keys, std::vector<Key> { code_key(KeyCode::Left) });
    EXPECT_FALSE(decoder.pending());
    // Nothing held: running out of time adds nothing.
    decoder.expire(keys);
    EXPECT_EQ(keys.size(), 1U);
}

TEST(TerminalKeyDecoderTest, RepliesToQueriesAreNeverKeysHoweverTheyArrive)
{
    using Kind = TerminalReply::Kind;
    struct ReplyCase {
        const char* what;
        std::string bytes;
        std::vector<TerminalReply> replies;
    };
    // An empty list of replies means the bytes are swallowed and nothing is reported. The flag is
    // true where the kitty reply says OK. The numbers are a reply's parameters in order, and one
    // left empty counts as 0, so ?62;c gives 62 and 0. The final letter alone does not decide what
    // is reported: 4;480;640t is, 8;24;80t is not.
    const std::vector<ReplyCase> cases {
        { "kitty graphics OK", "\x1b_Gi=31;OK\x1b\\", { { Kind::KittyGraphics, true, {} } } },
        { "kitty graphics error", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\", { { Kind::KittyGraphics, false, {} } } },
        { "an APC ended by BEL", "\x1b_Gi=31;OK\x07", { { Kind::KittyGraphics, true, {} } } },
        { "device attributes with sixel", "\x1b[?63;1;2;4;6;9;15;22c",
            { { Kind::DeviceAttributes, false, { 63, 1, 2, 4, 6, 9, 15, 22 } } } },
        { "device attributes without", "\x1b[?62;22c", { { Kind::DeviceAttributes, false, { 62, 22 } } } },
        { "colour registers", "\x1b[?1;0;256S", { { Kind::GraphicsAttributes, false, { 1, 0, 256 } } } },
        { "largest image", "\x1b[?2;0;1000;1000S", { { Kind::GraphicsAttributes, false, { 2, 0, 1000, 1000 } } } },
        { "graphics attributes refused", "\x1b[?2;3;0S", { { Kind::GraphicsAttributes, false, { 2, 3, 0 } } } },
        { "size in pixels", "\x1b[4;480;640t", { { Kind::PixelSize, false, { 4, 480, 640 } } } },
        { "kitty OK before the attributes", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c",
            { { Kind::KittyGraphics, true, {} }, { Kind::DeviceAttributes, false, { 62, 0 } } } },
        { "an APC that is no graphics reply", "\x1b_Xyz\x1b\\", {} },
        // Longer than a key can be, and replies of kinds the start-up never
        // reads: swallowed whole all the same.
        { "device attributes of 39 bytes", "\x1b[?61;4;6;7;14;21;22;23;24;28;32;42;52c",
            { { Kind::DeviceAttributes, false, { 61, 4, 6, 7, 14, 21, 22, 23, 24, 28, 32, 42, 52 } } } },
        { "kitty graphics with 100 bytes of text", "\x1b_Gi=31;" + std::string(100, 'E') + "\x1b\\",
            { { Kind::KittyGraphics, false, {} } } },
        { "DCS (a setting reported)", "\x1bP1$r0m\x1b\\", {} },
        { "OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07", {} },
        { "OSC ended by Esc \\", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\", {} },
        { "SOS and PM", "\x1bXstart of string\x1b\\\x1b^private message\x1b\\", {} },
        { "secondary device attributes", "\x1b[>1;10;0c", {} },
        { "a mode reported", "\x1b[?2026;2$y", {} },
        { "the grid's size and a status report", "\x1b[8;24;80t\x1b[0n", {} },
        { "a CSI longer than any key", "\x1b[" + std::string(60, '1') + "~", {} },
    };
    for (const ReplyCase& c : cases) {
        // Whole, and cut at every byte, with keys typed around it.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            SCOPED_TRACE(std::string(c.what) + ", cut at " + std::to_string(cut));
            KeyDecoder decoder;
            std::vector<Key> keys;
            // A cut of 0 puts the whole reply into the second feed, a cut at its full size into
            // the first. With a cut of 1 the first feed ends in a lone Esc, which must not become
            // the Esc key. The a and b show that the reply neither leaks into the keys nor takes
            // the key after it.
            const std::string first = "a" + c.bytes.substr(0, cut);
            const std::string second = c.bytes.substr(cut) + "b";
            decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()), keys);
            decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(second.data()), second.size()), keys);
            EXPECT_EQ(keys, (std::vector<Key> { char_key('a'), char_key('b') }));
            EXPECT_EQ(decoder.take_replies(), c.replies);
            EXPECT_FALSE(decoder.pending());
        }
    }

    // A reply cut off for good gives no key when the wait runs out, and the
    // Esc key typed after it is the Esc key again.
    const std::string long_text(5000, 'x');
    for (const std::string& cut : std::vector<std::string> { "\x1b_Gi=31;O", "\x1b[?62;4", "\x1b]11;rgb:00", "\x1bP1$r",
             "\x1b^" + long_text, "\x1b[?" + std::string(4500, '1'), "\x1b]" }) {
        // Leaves out the Esc byte and most of the long texts, so the trace stays readable.
        SCOPED_TRACE(cut.substr(1, 20));
        KeyDecoder decoder;
        std::vector<Key> keys;
        decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size()), keys);
        EXPECT_TRUE(decoder.pending());
        // The unfinished reply is given up without a key, unlike the bare Esc [ in the first test,
        // which ends as one unknown key.
        decoder.expire(keys);
        EXPECT_TRUE(keys.empty());
        const std::uint8_t escape_byte = 27;
        // Had the decoder stayed inside the reply, this Esc could count as the start of its end
        // mark, Esc \, and be lost as a key.
        decoder.feed(std::span(&escape_byte, 1), keys);
        decoder.expire(keys);
        EXPECT_EQ(keys, std::vector<Key> { esc });
    }
}

TEST(TerminalKeyDecoderTest, RepliesTooLongToHoldAreDroppedWholeUpToTheirEnd)
{
    // Digits are valid both as CSI parameters and as plain text, so one string fits the different
    // kinds of reply.
    const std::string text(10'000, '7');
    struct LongCase {
        const char* what;
        std::string bytes;
    };
    const std::vector<LongCase> cases {
        { "device attributes", "\x1b[?" + std::string(5000, '1') + ";4c" },
        { "CSI parameters", "\x1b[" + text + "t" },
        { "OSC ended by BEL", "\x1b]11;" + text + "\x07" },
        { "DCS ended by Esc \\", "\x1bP" + text + "\x1b\\" },
        { "kitty graphics", "\x1b_Gi=31;" + text + "\x1b\\" },
        { "SOS", "\x1bX" + text + "\x1b\\" },
        // A broken reply ends where it breaks: the Esc that broke it begins
        // the next key.
        { "OSC broken by an arrow key's Esc", "\x1b]" + text + "\x1b[D" },
    };
    for (const LongCase& c : cases) {
        // The piece size changes how much of a reply each feed brings, from single bytes to the
        // whole in one go. The result must not depend on it.
        for (const std::size_t piece : { std::size_t { 1 }, std::size_t { 3 }, std::size_t { 4095 }, c.bytes.size() }) {
            SCOPED_TRACE(std::string(c.what) + ", in pieces of " + std::to_string(piece));
            KeyDecoder decoder;
            std::vector<Key> keys;
            const std::string bytes = "a" + c.bytes + "b";
            for (std::size_t at = 0; at < bytes.size(); at += piece) {
                const std::string part = bytes.substr(at, piece);
                decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()), keys);
            }
            std::vector<Key> expected { char_key('a'), char_key('b') };
            // The one case ending in [D is the broken one. Its text stops at an Esc that belongs
            // to an arrow key, so Left is expected between the a and the b.
            if (c.bytes.ends_with("[D"))
                expected.insert(expected.begin() + 1, code_key(KeyCode::Left));
            EXPECT_EQ(keys, expected);
            // A reply dropped for its length is not reported in part, though the first case ends
            // in a readable 4c.
            EXPECT_TRUE(decoder.take_replies().empty());
            EXPECT_FALSE(decoder.pending());
        }
    }
}

} // namespace
} // namespace ormit::platform::terminal
