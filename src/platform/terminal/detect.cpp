/*
 * Settles the renderer in three steps: detection_queries builds the bytes to send,
 * TerminalAnswers::take folds in the replies one by one, and choose_graphics weighs them against
 * the setting and the surroundings. Each kind of reply fills fields of its own, so take does not
 * depend on the order of kinds. A field without an answer keeps its default, which choose_graphics
 * reads as a no or as not known.
 */
#include "platform/terminal/detect.hpp"

#include <algorithm>
#include <string_view>

namespace ormit::platform::terminal {

namespace {

// A one-pixel image that a kitty terminal checks and answers for, without
// keeping it.
constexpr std::string_view kitty_query = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view registers_query = "\x1b[?1;1;0S";
constexpr std::string_view geometry_query = "\x1b[?2;1;0S";
constexpr std::string_view pixels_query = "\x1b[14t";
constexpr std::string_view attributes_query = "\x1b[c";

constexpr int sixel_attribute = 4;
constexpr int registers_item = 1;
constexpr int geometry_item = 2;
constexpr int sixel_registers_needed = 4;

} // namespace

void TerminalAnswers::take(const TerminalReply& reply)
{
    const std::vector<int>& n = reply.numbers;
    switch (reply.kind) {
    // Once true it stays true: a later reply that is not OK does not take it back.
    case TerminalReply::Kind::KittyGraphics: kitty = kitty || reply.ok; break;
    case TerminalReply::Kind::DeviceAttributes:
        attributes = true;
        // The first number is the terminal's class, the others what it has.
        sixel = n.size() > 1 && std::find(n.begin() + 1, n.end(), sixel_attribute) != n.end();
        break;
    case TerminalReply::Kind::GraphicsAttributes:
        // Item; status (0: done); values.
        if (n.size() >= 3 && n[1] == 0 && n[0] == registers_item) {
            colour_registers = n[2];
        } else if (n.size() >= 4 && n[1] == 0 && n[0] == geometry_item) {
            largest_width = n[2];
            largest_height = n[3];
        }
        break;
    case TerminalReply::Kind::PixelSize:
        // The height comes before the width: 4;800;1280 gives 1280 by 800. A zero in either leaves
        // pixels as it was.
        if (n.size() >= 3 && n[1] > 0 && n[2] > 0)
            pixels = PixelSize { n[2], n[1] };
        break;
    }
}

std::string detection_queries(bool kitty, bool sixel, bool pixels)
{
    std::string queries;
    if (kitty)
        queries += kitty_query;
    if (sixel) {
        queries += registers_query;
        queries += geometry_query;
    }
    if (pixels)
        queries += pixels_query;
    queries += attributes_query;
    return queries;
}

bool inside_multiplexer(const char* tmux, const char* term)
{
    // Matched by prefix, so screen-256color counts too; an empty tmux counts as not set.
    const std::string_view name = term != nullptr ? term : "";
    return (tmux != nullptr && *tmux != '\0') || name.starts_with("tmux") || name.starts_with("screen");
}

Graphics choose_graphics(
    TerminalGraphics setting, const TerminalAnswers& answers, bool multiplexer, bool sixel_built, PixelSize pixels)
{
    switch (setting) {
    case TerminalGraphics::Kitty: return Graphics::Kitty;
    case TerminalGraphics::Sixel: return sixel_built ? Graphics::Sixel : Graphics::Blocks;
    case TerminalGraphics::Blocks: return Graphics::Blocks;
    case TerminalGraphics::Auto: break;
    }
    // Only the automatic setting gets here, so a renderer asked for by name is not held back by
    // these conditions.
    if (multiplexer || pixels.width <= 0 || pixels.height <= 0)
        return Graphics::Blocks;
    if (answers.kitty)
        return Graphics::Kitty;
    // Zero registers means the terminal did not say, which does not rule sixel out; a stated 2
    // does.
    if (sixel_built && answers.sixel
        && (answers.colour_registers == 0 || answers.colour_registers >= sixel_registers_needed))
        return Graphics::Sixel;
    return Graphics::Blocks;
}

} // namespace ormit::platform::terminal
