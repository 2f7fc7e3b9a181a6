#pragma once
// What the terminal can show, asked once at the start: the kitty graphics
// query, the graphics attributes (colour registers, the largest sixel
// image), the text area in pixels, and the primary device attributes last,
// which every terminal answers, in order, so that everything asked before
// has been answered once they come. Terminals that answer nothing leave the
// wait to its time limit.

#include "platform/backend.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/session.hpp"

#include <string>

namespace ormit::platform::terminal {

enum class Graphics : std::uint8_t { Blocks, Kitty, Sixel };

// How long the answers are waited for at most.
constexpr int detection_wait_ms = 100;

struct TerminalAnswers {
    // The kitty query was answered OK.
    bool kitty = false;
    // The device attributes came, with 4 (sixel) among them.
    bool attributes = false;
    bool sixel = false;
    // 0 where the terminal did not say.
    int colour_registers = 0;
    int largest_width = 0;
    int largest_height = 0;
    PixelSize pixels {};

    void take(const TerminalReply& reply);
};

// The queries: the kitty one and the graphics attributes where asked, the
// size in pixels where it is not known, the device attributes always.
std::string detection_queries(bool kitty, bool sixel, bool pixels);

// tmux and screen pass no pictures on (tmux 3.3a drops sixel).
bool inside_multiplexer(const char* tmux, const char* term);

// The renderer for the setting: the one asked for, or for auto the kitty
// protocol where it was answered, sixel where the attributes say so (and the
// build has it), else half blocks, always half blocks inside a multiplexer
// or where the size in pixels is not known.
Graphics choose_graphics(
    TerminalGraphics setting, const TerminalAnswers& answers, bool multiplexer, bool sixel_built, PixelSize pixels);

} // namespace ormit::platform::terminal
