#pragma once
// Bytes from the terminal become keys of the keyboard queue. Terminals send
// a key as one byte, as a UTF-8 character, or as an escape sequence that
// begins with the same byte as the Esc key itself; an Esc is only an Esc when
// nothing follows it soon. The decoder knows no clock: it reports that a
// decision is open (pending) and the caller, having waited long enough,
// settles it (expire).
//
// Terminals answer the queries of the start-up the same way, in sequences
// that begin with Esc: those answers are replies, never keys, and are kept
// apart for the caller.

#include "screen/machine.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace ormit::platform::terminal {

// Character codes the back end itself acts on or that the editor knows.
constexpr std::uint8_t ctrl_c = 3;
constexpr std::uint8_t ctrl_d = 4;
constexpr std::uint8_t ctrl_f = 6;
constexpr std::uint8_t ctrl_p = 16;
constexpr std::uint8_t ctrl_s = 19;
constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t ctrl_z = 26;
constexpr std::uint8_t escape = 27;
constexpr std::uint8_t ctrl_backslash = 28;

// An answer of the terminal to a query.
struct TerminalReply {
    enum class Kind : std::uint8_t {
        // Esc _ G ... Esc \ : the answer to a kitty graphics command; ok when
        // it says OK.
        KittyGraphics,
        // Esc [ ? numbers c: the primary device attributes.
        DeviceAttributes,
        // Esc [ ? item ; status ; values S: the graphics attributes.
        GraphicsAttributes,
        // Esc [ 4 ; height ; width t: the text area in pixels.
        PixelSize,
    };
    Kind kind = Kind::DeviceAttributes;
    bool ok = false;
    std::vector<int> numbers;
    friend bool operator==(const TerminalReply&, const TerminalReply&) = default;
};

class KeyDecoder {
public:
    // Appends the keys the bytes complete; an unfinished sequence waits for
    // the next bytes.
    void feed(std::span<const std::uint8_t> bytes, std::vector<Key>& keys);
    // An Esc or an unfinished sequence waits for bytes that may not come.
    bool pending() const { return !m_held.empty() || m_dropping != Dropping::Nothing; }
    // Nothing more came in time: a lone Esc is the Esc key, an unfinished
    // reply is nothing, anything else held is one key that nobody uses.
    void expire(std::vector<Key>& keys);
    // The replies decoded so far, in order; taking them empties the list.
    std::vector<TerminalReply> take_replies() { return std::exchange(m_replies, {}); }

private:
    enum class Step { Done, NeedMore };
    // Decodes one key from the front of bytes; on Done, m_used bytes made it.
    Step decode_one(std::span<const std::uint8_t> bytes, std::vector<Key>& keys);
    // The same for bytes that begin with Esc: a sequence, an Alt key or Esc.
    Step decode_escape(std::span<const std::uint8_t> bytes, std::vector<Key>& keys);
    // Esc ], P, _, X or ^, text, Esc \: a reply of the kitty graphics
    // protocol (APC), or nothing.
    Step decode_string(std::span<const std::uint8_t> bytes);
    // The rest of a reply too long to hold, dropped up to its end.
    Step drop(std::span<const std::uint8_t> bytes);
    // A CSI that is a reply: taken into m_replies, true.
    bool take_csi_reply(std::string_view parameters, std::uint8_t final_byte);

    // What a reply too long to hold is, while its rest is dropped.
    enum class Dropping : std::uint8_t { Nothing, Control, String };

    std::vector<std::uint8_t> m_held;
    // How far the sequence held has been read: the next bytes are read from
    // there, not from its start again.
    std::size_t m_scanned = 0;
    Dropping m_dropping = Dropping::Nothing;
    std::vector<TerminalReply> m_replies;
    std::size_t m_used = 0;
    // A line feed right after a carriage return is the same Return.
    bool m_after_carriage_return = false;
};

} // namespace ormit::platform::terminal
