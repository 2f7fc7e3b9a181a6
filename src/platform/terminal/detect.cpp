/*
 * Works out what pictures the terminal can show and builds the matching renderer. The query
 * builders only return text; the replies come back through take_replies, which files them into
 * TerminalAnswers in two rounds, each closed by a device attributes reply. The size helpers turn
 * those answers into pixel sizes, on which choose_graphics and make_renderer depend.
 * graphics_asked is only read here, so the caller has to set it when sending sixel_queries, or the
 * second round's replies are dropped.
 */
#include "platform/terminal/detect.hpp"

#include "platform/terminal/half_block_renderer.hpp"
#include "platform/terminal/kitty_renderer.hpp"
#ifdef ORMIT_HAS_SIXEL
#include "platform/terminal/sixel_renderer.hpp"
#endif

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

// A cell's pixels where the terminal says nothing but pixels are asked for.
constexpr PixelSize assumed_cell { 8, 16 };

} // namespace

void TerminalAnswers::take(const TerminalReply& reply)
{
    const std::vector<int>& n = reply.numbers;
    switch (reply.kind) {
    // One OK is enough: a later reply that is not OK does not take it back.
    case TerminalReply::Kind::KittyGraphics: kitty = kitty || reply.ok; break;
    case TerminalReply::Kind::DeviceAttributes:
        attributes = true;
        // The first number is the terminal's class, the others what it has.
        sixel = n.size() > 1 && std::find(n.begin() + 1, n.end(), sixel_attribute) != n.end();
        break;
    // A reply that is too short or has another status changes nothing, so the fields keep 0, which
    // means the terminal did not say.
    case TerminalReply::Kind::GraphicsAttributes:
        // Item; status (0: done); values.
        if (n.size() >= 3 && n[1] == 0 && n[0] == registers_item) {
            colour_registers = n[2];
        } else if (n.size() >= 4 && n[1] == 0 && n[0] == geometry_item) {
            largest_width = std::min(n[2], largest_picture_side);
            largest_height = std::min(n[3], largest_picture_side);
        }
        break;
    case TerminalReply::Kind::PixelSize:
        // The height comes before the width: numbers 4, 600, 800 give a width of 800 and a height
        // of 600.
        if (n.size() >= 3 && n[1] > 0 && n[2] > 0)
            pixels = capped(PixelSize { n[2], n[1] });
        break;
    }
}

bool TerminalAnswers::take_replies(const std::vector<TerminalReply>& replies)
{
    bool last = false;
    for (const TerminalReply& reply : replies) {
        // take sets attributes, so replies behind the device attributes in the same batch already
        // go to the other branch.
        if (!attributes) {
            // Graphics attributes are asked only after the device attributes.
            if (reply.kind != TerminalReply::Kind::GraphicsAttributes)
                take(reply);
            last = last || attributes;
        } else if (graphics_asked && !graphics_answered) {
            // The second round ends with device attributes of its own, which
            // say nothing new.
            if (reply.kind == TerminalReply::Kind::DeviceAttributes) {
                graphics_answered = true;
                last = true;
            } else if (reply.kind == TerminalReply::Kind::GraphicsAttributes) {
                take(reply);
            }
        }
    }
    // True only for the call that ends a round; later calls with stray replies return false.
    return last;
}

PixelSize answered_cell(const TerminalAnswers& answers, TerminalSize size)
{
    if (answers.pixels.width <= 0 || answers.pixels.height <= 0 || size.columns <= 0 || size.rows <= 0)
        return PixelSize {};
    // The division drops the pixels left over: 805 over 80 columns gives 10. A cell is at least 1
    // pixel, since 0 would mean unknown.
    return PixelSize { std::max(1, answers.pixels.width / size.columns),
        std::max(1, answers.pixels.height / size.rows) };
}

PixelSize known_pixel_size(PixelSize said, PixelSize cell, TerminalSize size)
{
    if (said.width > 0 && said.height > 0)
        return capped(said);
    // The cell's size outlives a change of the grid: 10 by 20 pixels at 80 by 24 cells gives 800
    // by 480.
    if (cell.width > 0 && cell.height > 0)
        return capped(PixelSize { cell.width * size.columns, cell.height * size.rows });
    return PixelSize {};
}

PixelSize shown_pixel_size(PixelSize known, TerminalSize size)
{
    if (known.width > 0 && known.height > 0)
        return capped(known);
    return capped(PixelSize { assumed_cell.width * size.columns, assumed_cell.height * size.rows });
}

std::string detection_queries(bool kitty, bool pixels)
{
    std::string queries;
    if (kitty)
        queries += kitty_query;
    if (pixels)
        queries += pixels_query;
    queries += attributes_query;
    return queries;
}

std::string sixel_queries()
{
    std::string queries(registers_query);
    queries += geometry_query;
    queries += attributes_query;
    return queries;
}

bool inside_multiplexer(const char* tmux, const char* term)
{
    // A string_view must not be made from a null pointer, so a missing name becomes an empty one.
    const std::string_view name = term != nullptr ? term : "";
    // An empty tmux value counts as unset. Names match by their start, so "screen-256color" is
    // found too.
    return (tmux != nullptr && *tmux != '\0') || name.starts_with("tmux") || name.starts_with("screen");
}

Graphics choose_graphics(
    TerminalGraphics setting, const TerminalAnswers& answers, bool multiplexer, bool sixel_built, PixelSize pixels)
{
    // A fixed setting is obeyed before the multiplexer, the size or the answers are looked at.
    switch (setting) {
    case TerminalGraphics::Kitty: return Graphics::Kitty;
    case TerminalGraphics::Sixel: return sixel_built ? Graphics::Sixel : Graphics::Blocks;
    case TerminalGraphics::Blocks: return Graphics::Blocks;
    case TerminalGraphics::Auto: break;
    }
    if (multiplexer || pixels.width <= 0 || pixels.height <= 0)
        return Graphics::Blocks;
    if (answers.kitty)
        return Graphics::Kitty;
    // Colour registers of 0 mean no answer and do not rule sixel out; a stated 2 does.
    if (sixel_built && answers.sixel
        && (answers.colour_registers == 0 || answers.colour_registers >= sixel_registers_needed))
        return Graphics::Sixel;
    return Graphics::Blocks;
}

PixelSize largest_image(const TerminalAnswers& answers, PixelSize known, TerminalSize size)
{
    // Terminals tell the size of their window as the largest image (which
    // grows with it); only a smaller one is a limit of its own.
    if (answers.largest_width <= 0 || answers.largest_height <= 0 || size.columns <= 0 || size.rows <= 0)
        return PixelSize {};
    // One cell of slack per side allows for a window that is not a whole number of cells. With 805
    // by 480 pixels known at 80 by 24 cells, a width under 795 or a height under 460 is a limit;
    // 800 by 480 is none.
    const bool limited = answers.largest_width < known.width - known.width / size.columns
        || answers.largest_height < known.height - known.height / size.rows;
    return limited ? PixelSize { answers.largest_width, answers.largest_height } : PixelSize {};
}

std::unique_ptr<Renderer> make_renderer(Graphics graphics, ColourDepth depth, bool text_colours,
    [[maybe_unused]] const TerminalAnswers& answers, [[maybe_unused]] PixelSize known,
    [[maybe_unused]] TerminalSize size)
{
    switch (graphics) {
    case Graphics::Kitty: return std::make_unique<KittyRenderer>(depth, text_colours);
#ifdef ORMIT_HAS_SIXEL
    case Graphics::Sixel: {
        auto sixel = std::make_unique<SixelRenderer>(depth, text_colours);
        // Only this renderer is given the limit; a size of 0 tells it there is none.
        sixel->set_largest_image(largest_image(answers, known, size));
        return sixel;
    }
#endif
    default: return std::make_unique<HalfBlockRenderer>(depth, text_colours);
    }
}

} // namespace ormit::platform::terminal
