#pragma once
// What the terminal can show, asked once at the start: the kitty graphics
// query, the text area in pixels, and the primary device attributes last,
// which every terminal answers, in order, so that everything asked before
// has been answered once they come. A terminal whose attributes say sixel
// is then asked its graphics attributes (colour registers, the largest
// sixel image), again followed by the device attributes; others never see
// that query. Terminals that answer nothing leave the wait to its time
// limit.

#include "platform/backend.hpp"
#include "platform/terminal/frame_writer.hpp"
#include "platform/terminal/key_decoder.hpp"
#include "platform/terminal/renderer.hpp"
#include "platform/terminal/session.hpp"

#include <memory>
#include <string>
#include <vector>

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
    // The graphics attributes were asked after the device attributes, and
    // the device attributes that follow them came.
    bool graphics_asked = false;
    bool graphics_answered = false;
    // 0 where the terminal did not say.
    int colour_registers = 0;
    int largest_width = 0;
    int largest_height = 0;
    // Sizes in pixels are taken at most largest_picture_side.
    PixelSize pixels {};

    void take(const TerminalReply& reply);
    // Takes the replies up to the device attributes, the last answer of the
    // first round, and once the graphics attributes are asked, up to the
    // device attributes after them: other replies answer nothing asked. True
    // when the last answer of a round came with them.
    bool take_replies(const std::vector<TerminalReply>& replies);
};

// A cell's pixels from the size in pixels answered, which belongs to the
// grid of that moment; 0 where none was answered.
PixelSize answered_cell(const TerminalAnswers& answers, TerminalSize size);

// The text area in pixels as the terminal says it with its size, or from the
// size of a cell it answered; 0 where it said neither. At most
// largest_picture_side.
PixelSize known_pixel_size(PixelSize said, PixelSize cell, TerminalSize size);

// The same, or from an assumed size of a cell where nothing is known.
PixelSize shown_pixel_size(PixelSize known, TerminalSize size);

// The queries: the kitty one where asked, the size in pixels where it is not
// known, the device attributes always.
std::string detection_queries(bool kitty, bool pixels);
// The second round, for a sixel terminal: the colour registers and the
// largest image, then the device attributes.
std::string sixel_queries();

// tmux and screen pass no pictures on (tmux 3.3a drops sixel).
bool inside_multiplexer(const char* tmux, const char* term);

// The renderer for the setting: the one asked for, or for auto the kitty
// protocol where it was answered, sixel where the attributes say so (and the
// build has it), else half blocks, always half blocks inside a multiplexer
// or where the size in pixels is not known.
Graphics choose_graphics(
    TerminalGraphics setting, const TerminalAnswers& answers, bool multiplexer, bool sixel_built, PixelSize pixels);

// The largest sixel image the terminal takes, where it is a limit of its own
// (smaller than the text area known); 0 where it is none.
PixelSize largest_image(const TerminalAnswers& answers, PixelSize known, TerminalSize size);

// The renderer of the graphics chosen (half blocks for sixel in a build
// without it), for a terminal whose text area is known pixels over size.
std::unique_ptr<Renderer> make_renderer(Graphics graphics, ColourDepth depth, bool text_colours,
    const TerminalAnswers& answers, PixelSize known, TerminalSize size);

} // namespace ormit::platform::terminal
