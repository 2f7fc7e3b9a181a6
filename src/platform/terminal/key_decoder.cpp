// Decoding runs on a small buffer of held bytes: each step takes one key
// from its front or says that more bytes are needed. Sequences follow the
// forms terminals send: CSI (Esc [ parameters final), SS3 (Esc O letter),
// the Linux console's Esc [ [ letter for F1..F5, and Esc before any other key
// for a key pressed with Alt. The terminal's replies to queries come as CSI
// with ? (device and graphics attributes), CSI 4 ; ... t (the size in
// pixels) and APC (Esc _ ... Esc \) of the kitty graphics protocol. Every
// other reply a terminal may send (a CSI with a private marker or a final
// byte no key has, OSC, DCS, APC, SOS and PM strings) is swallowed to its
// end, whatever its length: beyond longest_reply bytes it is no longer held
// but dropped as it comes, up to its terminator.

#include "platform/terminal/key_decoder.hpp"

#include "platform/utf8.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace ormit::platform::terminal {

namespace {

// No key is a CSI longer than this: a longer one is a reply.
constexpr std::size_t longest_sequence = 36;
// A reply longer than this is held no longer: it is dropped whole as it
// comes in.
constexpr std::size_t longest_reply = 4096;

constexpr std::uint8_t bell = 0x07;

// Esc and one of these begins a control string: OSC, DCS, APC, SOS, PM.
constexpr std::string_view string_introducers = "]P_X^";

bool private_marker(std::uint8_t byte) { return byte >= '<' && byte <= '?'; }

bool string_introducer(std::uint8_t byte)
{
    return string_introducers.find(static_cast<char>(byte)) != std::string_view::npos;
}

// Final bytes of the reports terminals send (device attributes, status and
// window reports, modes, parameters), which no key ends with.
bool reply_final(std::uint8_t byte)
{
    return std::string_view("ctnxy").find(static_cast<char>(byte)) != std::string_view::npos;
}

constexpr Key other_key = code_key(KeyCode::Other);

// CSI number ~ keys.
constexpr std::array<std::pair<int, KeyCode>, 20> tilde_keys { {
    // clang-format off
    { 1, KeyCode::Home }, { 2, KeyCode::Insert }, { 3, KeyCode::Delete }, { 4, KeyCode::End },
    { 5, KeyCode::PageUp }, { 6, KeyCode::PageDown }, { 7, KeyCode::Home }, { 8, KeyCode::End },
    { 11, KeyCode::F1 }, { 12, KeyCode::F2 }, { 13, KeyCode::F3 }, { 14, KeyCode::F4 },
    { 15, KeyCode::F5 }, { 17, KeyCode::F6 }, { 18, KeyCode::F7 }, { 19, KeyCode::F8 },
    { 20, KeyCode::F9 }, { 21, KeyCode::F10 }, { 23, KeyCode::F11 }, { 24, KeyCode::F12 },
    // clang-format on
} };

// The letter that ends a CSI or SS3 sequence of a cursor or function key.
std::optional<KeyCode> letter_key(std::uint8_t letter)
{
    switch (letter) {
    case 'A': return KeyCode::Up;
    case 'B': return KeyCode::Down;
    case 'C': return KeyCode::Right;
    case 'D': return KeyCode::Left;
    case 'H': return KeyCode::Home;
    case 'F': return KeyCode::End;
    case 'P': return KeyCode::F1;
    case 'Q': return KeyCode::F2;
    case 'R': return KeyCode::F3;
    case 'S': return KeyCode::F4;
    default: return std::nullopt;
    }
}

// The keypad in application mode sends SS3 and a letter for its keys.
std::optional<std::uint8_t> keypad_character(std::uint8_t letter)
{
    constexpr std::string_view letters = "jklmnopqrstuvwxyMX";
    constexpr std::string_view characters = "*+,-./0123456789\r=";
    const std::size_t at = letters.find(static_cast<char>(letter));
    if (at == std::string_view::npos)
        return std::nullopt;
    return static_cast<std::uint8_t>(characters[at]);
}

// A character of code page 866 (a Cyrillic letter, a box piece) gets its
// code; any other character is a key without one.
Key character_key(char32_t code)
{
    const std::optional<std::uint8_t> cp866 = cp866_of(code);
    return cp866 ? char_key(*cp866) : other_key;
}

} // namespace

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, std::vector<Key>& keys)
{
    m_held.insert(m_held.end(), bytes.begin(), bytes.end());
    std::size_t start = 0;
    while (start < m_held.size()) {
        const std::span<const std::uint8_t> rest = std::span<const std::uint8_t>(m_held).subspan(start);
        const Step step = m_dropping == Dropping::Nothing ? decode_one(rest, keys) : drop(rest);
        if (step == Step::NeedMore)
            break;
        m_scanned = 0;
        start += m_used;
    }
    m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(start));
}

KeyDecoder::Step KeyDecoder::drop(std::span<const std::uint8_t> b)
{
    // Up to the final byte of a CSI; a byte that cannot be in one ends it
    // and is decoded afresh.
    if (m_dropping == Dropping::Control) {
        const auto end = std::find_if(b.begin(), b.end(), [](std::uint8_t byte) { return byte < 0x20 || byte > 0x3F; });
        m_used = static_cast<std::size_t>(end - b.begin());
        if (end == b.end())
            return Step::Done;
        if (*end >= 0x40 && *end <= 0x7E)
            ++m_used;
        m_dropping = Dropping::Nothing;
        return Step::Done;
    }
    // Up to the string terminator; an Esc that begins no terminator ends the
    // string too and is decoded afresh.
    const auto end = std::find_if(b.begin(), b.end(), [](std::uint8_t byte) { return byte == escape || byte == bell; });
    m_used = static_cast<std::size_t>(end - b.begin());
    if (end == b.end())
        return Step::Done;
    if (*end == bell) {
        ++m_used;
    } else if (end + 1 == b.end()) {
        // Esc last: whether a backslash follows is not known yet.
        if (m_used == 0)
            return Step::NeedMore;
        return Step::Done;
    } else if (end[1] == '\\') {
        m_used += 2;
    }
    m_dropping = Dropping::Nothing;
    return Step::Done;
}

void KeyDecoder::expire(std::vector<Key>& keys)
{
    m_scanned = 0;
    if (m_dropping != Dropping::Nothing) {
        // The rest of a reply that never ended is nobody's key.
        m_dropping = Dropping::Nothing;
        m_held.clear();
        return;
    }
    if (m_held.empty())
        return;
    if (m_held.size() == 1 && m_held[0] == escape) {
        keys.push_back(char_key(escape));
        m_held.clear();
        return;
    }
    // The start of a reply that never ended is nobody's key.
    const bool reply = m_held.size() >= 2 && m_held[0] == escape
        && (string_introducer(m_held[1])
            || (m_held[1] == '['
                && ((m_held.size() >= 3 && private_marker(m_held[2])) || m_held.size() > longest_sequence)));
    if (reply) {
        m_held.clear();
        return;
    }
    // An unfinished sequence or a cut UTF-8 character is one unused key.
    keys.push_back(other_key);
    m_held.clear();
}

KeyDecoder::Step KeyDecoder::decode_one(std::span<const std::uint8_t> b, std::vector<Key>& keys)
{
    const std::uint8_t first = b[0];
    m_used = 1;
    if (first != '\r' && first != '\n')
        m_after_carriage_return = false;

    if (first == escape)
        return decode_escape(b, keys);

    if (first == 0x7F) {
        keys.push_back(char_key(backspace));
        return Step::Done;
    }
    if (first == '\r' || first == '\n') {
        if (first == '\r' || !m_after_carriage_return)
            keys.push_back(char_key(carriage_return));
        m_after_carriage_return = first == '\r';
        return Step::Done;
    }
    if (first < 0x80) {
        keys.push_back(char_key(first));
        return Step::Done;
    }

    const Utf8Char character = next_utf8(b);
    if (character.status == Utf8Status::Incomplete)
        return Step::NeedMore;
    // A broken character: its first byte alone, the rest afresh.
    if (character.status == Utf8Status::Broken) {
        keys.push_back(other_key);
        return Step::Done;
    }
    m_used = character.length;
    keys.push_back(character_key(character.code));
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::decode_escape(std::span<const std::uint8_t> b, std::vector<Key>& keys)
{
    if (b.size() < 2)
        return Step::NeedMore;
    const std::uint8_t second = b[1];
    if (second == '[') {
        if (b.size() < 3)
            return Step::NeedMore;
        if (b[2] == '[') {
            // The Linux console: Esc [ [ A .. E are F1 .. F5.
            if (b.size() < 4)
                return Step::NeedMore;
            m_used = 4;
            keys.push_back(b[3] >= 'A' && b[3] <= 'E'
                    ? code_key(static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (b[3] - 'A')))
                    : other_key);
            return Step::Done;
        }
        // Parameters and intermediates up to the final byte.
        const bool marked = private_marker(b[2]);
        std::size_t end = std::max<std::size_t>(2, m_scanned);
        while (end < b.size() && (b[end] < 0x40 || b[end] > 0x7E)) {
            if (b[end] < 0x20 || b[end] > 0x3F) {
                // Not a sequence after all: Esc [ was an Alt key, or a reply
                // was cut; the byte that broke it is decoded afresh.
                m_used = end;
                if (!marked && end <= longest_sequence)
                    keys.push_back(other_key);
                return Step::Done;
            }
            if (end >= longest_reply) {
                m_used = end;
                m_dropping = Dropping::Control;
                return Step::Done;
            }
            ++end;
        }
        if (end >= b.size()) {
            m_scanned = end;
            return Step::NeedMore;
        }
        m_used = end + 1;
        const std::string_view parameters(reinterpret_cast<const char*>(b.data()) + 2, end - 2);
        const std::uint8_t final_byte = b[end];
        if (take_csi_reply(parameters, final_byte))
            return Step::Done;
        const bool intermediates
            = std::any_of(parameters.begin(), parameters.end(), [](char c) { return c >= 0x20 && c <= 0x2F; });
        if (marked || intermediates || reply_final(final_byte) || end > longest_sequence)
            return Step::Done;
        if (final_byte == '~') {
            int number = 0;
            bool plain = !parameters.empty();
            for (const char c : parameters) {
                if (c < '0' || c > '9') {
                    plain = false;
                    break;
                }
                number = std::min(number * 10 + (c - '0'), 1000);
            }
            const auto found = std::find_if(
                tilde_keys.begin(), tilde_keys.end(), [number](const auto& entry) { return entry.first == number; });
            keys.push_back(plain && found != tilde_keys.end() ? code_key(found->second) : other_key);
            return Step::Done;
        }
        // Esc [ D and Esc [ 1 D are the plain key; other parameters
        // carry Shift, Ctrl or Alt and make another key.
        const std::optional<KeyCode> code = letter_key(final_byte);
        keys.push_back(code && (parameters.empty() || parameters == "1") ? code_key(*code) : other_key);
        return Step::Done;
    }
    if (string_introducer(second))
        return decode_string(b);
    if (second == 'O') {
        if (b.size() < 3)
            return Step::NeedMore;
        m_used = 3;
        if (const std::optional<KeyCode> code = letter_key(b[2]))
            keys.push_back(code_key(*code));
        else if (const std::optional<std::uint8_t> character = keypad_character(b[2]))
            keys.push_back(char_key(*character));
        else
            keys.push_back(other_key);
        return Step::Done;
    }
    if (second < 0x20) {
        // Esc before a control byte is two keys, so that an Esc typed
        // just before another Esc, Return or Ctrl+C never swallows it.
        keys.push_back(char_key(escape));
        return Step::Done;
    }
    // Alt with a key: one key that nobody uses, a whole UTF-8 character
    // included; a broken one takes only its first byte along.
    const Utf8Char character = next_utf8(b.subspan(1));
    if (character.status == Utf8Status::Incomplete)
        return Step::NeedMore;
    m_used = 1 + (character.status == Utf8Status::Complete ? character.length : 1);
    keys.push_back(other_key);
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::decode_string(std::span<const std::uint8_t> b)
{
    // The text up to the string terminator, Esc \ (or BEL, as OSC and some
    // others end); an Esc that begins no terminator ends it too and is
    // decoded afresh.
    std::size_t end = std::max<std::size_t>(2, m_scanned);
    while (end < b.size() && b[end] != escape && b[end] != bell) {
        if (end >= longest_reply) {
            // Too long for a reply: dropped as it comes, up to its end.
            m_used = end;
            m_dropping = Dropping::String;
            return Step::Done;
        }
        ++end;
    }
    if (end >= b.size() || (b[end] == escape && end + 1 >= b.size())) {
        m_scanned = end;
        return Step::NeedMore;
    }
    m_used = b[end] == escape ? (b[end + 1] == '\\' ? end + 2 : end) : end + 1;
    const std::string_view text(reinterpret_cast<const char*>(b.data()) + 2, end - 2);
    if (b[1] == '_' && !text.empty() && text[0] == 'G') {
        const std::size_t semicolon = text.find(';');
        const std::string_view message = semicolon == std::string_view::npos ? "" : text.substr(semicolon + 1);
        m_replies.push_back(TerminalReply { TerminalReply::Kind::KittyGraphics, message == "OK", {} });
    }
    return Step::Done;
}

bool KeyDecoder::take_csi_reply(std::string_view parameters, std::uint8_t final_byte)
{
    const bool query_form = !parameters.empty() && parameters[0] == '?';
    TerminalReply reply;
    if (query_form && final_byte == 'c')
        reply.kind = TerminalReply::Kind::DeviceAttributes;
    else if (query_form && final_byte == 'S')
        reply.kind = TerminalReply::Kind::GraphicsAttributes;
    else if (final_byte == 't' && parameters.starts_with("4;"))
        reply.kind = TerminalReply::Kind::PixelSize;
    else
        return false;
    int number = 0;
    bool digits = false;
    for (const char c : parameters.substr(query_form ? 1 : 0)) {
        if (c >= '0' && c <= '9') {
            number = std::min(number * 10 + (c - '0'), 1'000'000);
            digits = true;
        } else {
            reply.numbers.push_back(number);
            number = 0;
            digits = c != ';';
        }
    }
    if (digits || !parameters.empty())
        reply.numbers.push_back(number);
    m_replies.push_back(std::move(reply));
    return true;
}

} // namespace ormit::platform::terminal
