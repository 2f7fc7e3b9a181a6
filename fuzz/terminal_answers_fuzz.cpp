// The terminal back end's start-up with any answers of the terminal: replies
// of every kind (the device and graphics attributes, the size in pixels, the
// kitty graphics answer, other CSI reports, OSC, DCS, APC, SOS, PM), of any
// length, with huge numbers, cut short, late (after the wait for them ran
// out), arriving in pieces of any size; then the renderer is chosen and made
// as the back end makes it, and a few frames are drawn.
//
// Input: the setting (auto, kitty, sixel, blocks), whether a multiplexer is
// there, the colour depth, the grid's columns and rows and its size in pixels
// as the terminal says them with its size, the size of the pieces, the number
// of replies; then the replies, each a byte choosing its kind, a byte of
// flags (cut, late, ended by BEL), and the bytes its text and numbers are
// made of; then the changes of the frames drawn.
//
// The input is all replies, so the keyboard stays empty: no reply byte
// becomes a key, and once the wait has run out nothing is held. The sizes in
// pixels taken, the answers kept and the picture drawn are never beyond
// largest_picture_side; the picture is half blocks, kitty graphics or sixel
// (sixel only where the build has it, half blocks where the setting or a
// multiplexer says so); drawing it holds no more memory than its size takes.
//
// A CSI reply without a private marker (Esc [ 4 ; ... t) is never cut: cut,
// it cannot be told from a key cut short; a reply is cut only after the
// bytes that say it is one (Esc [ and its marker, Esc and the introducer),
// and never between the Esc and the backslash of its terminator (an Esc
// there, with another Esc after it, is the Esc key).

#include "harness/fuzz_check.hpp"
#include "harness/fuzz_input.hpp"
#include "platform/font.hpp"
#include "platform/terminal/detect.hpp"
#include "platform/terminal/half_block_renderer.hpp"
#include "platform/terminal/kitty_renderer.hpp"
#include "platform/terminal/pixel_renderer.hpp"
#include "platform/terminal/screen_fixture.hpp"
#include "support/heap_watch.hpp"
#ifdef ORMIT_HAS_SIXEL
#include "platform/terminal/sixel_renderer.hpp"
#endif

#include <memory>
#include <string>
#include <vector>

namespace ormit::fuzz {

namespace {

using namespace platform;
using namespace platform::terminal;

#ifdef ORMIT_HAS_SIXEL
constexpr bool sixel_built = true;
#else
constexpr bool sixel_built = false;
#endif

constexpr std::size_t most_replies = 24;
// A reply this long at most: far beyond what the decoder holds.
constexpr std::size_t longest_made = 20'000;
// Frames are drawn where the text area has at most this many pixels and the
// grid this many cells, so that a run stays fast; beyond them the layout
// alone is checked.
constexpr long long drawn_area_budget = 640LL * 480;
constexpr int drawn_cells_budget = 100 * 40;
// What drawing a picture within that budget may hold at most.
constexpr std::size_t drawing_heap_budget = 64U << 20;

// A reply as the terminal sends it, and where it may be cut.
struct Reply {
    std::string bytes;
    // The bytes that must stay for a cut reply to be known as one; 0: it is
    // never cut.
    std::size_t kept_when_cut = 0;
};

// A byte of a string's text: anything but what ends it.
char text_byte(std::uint8_t byte) { return static_cast<char>(byte == 0x1B || byte == 0x07 ? byte ^ 0x40 : byte); }

std::string text(FuzzInput& in, std::size_t length)
{
    std::string made;
    for (std::size_t i = 0; i < length && !in.empty(); ++i)
        made += text_byte(in.byte());
    return made;
}

// A number as terminals write it, small or far beyond any real size.
std::string number(FuzzInput& in)
{
    switch (in.byte() % 4) {
    case 0: return std::to_string(in.byte());
    case 1: return std::to_string(in.u16());
    case 2: return std::to_string(in.u32());
    default: {
        const std::size_t length = 1 + in.byte() % 40;
        const auto digit = static_cast<char>('0' + in.byte() % 10);
        std::string digits(length, digit);
        return digits;
    }
    }
}

std::string numbers(FuzzInput& in, std::size_t count)
{
    std::string made;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            made += ';';
        made += number(in);
    }
    return made;
}

std::string terminator(bool bell) { return bell ? "\x07" : "\x1b\\"; }

Reply make_reply(FuzzInput& in, std::uint8_t kind, bool bell)
{
    switch (kind % 12) {
    case 0: return { "\x1b[?" + numbers(in, in.byte() % 16) + "c", 3 };
    case 1: return { "\x1b[?" + numbers(in, 2 + in.byte() % 3) + "S", 3 };
    case 2: {
        const std::string height = number(in);
        return { "\x1b[4;" + height + ";" + number(in) + "t", 0 };
    }
    case 3: {
        const bool ok = in.flag();
        return { "\x1b_Gi=31;" + (ok ? std::string("OK") : text(in, in.byte())) + terminator(bell), 2 };
    }
    case 4: {
        const std::string item = numbers(in, 1);
        return { "\x1b]" + item + ";" + text(in, in.byte()) + terminator(bell), 2 };
    }
    case 5: return { "\x1bP" + text(in, in.byte()) + terminator(bell), 2 };
    case 6: return { "\x1bX" + text(in, in.byte()) + terminator(bell), 2 };
    case 7: return { "\x1b^" + text(in, in.byte()) + terminator(bell), 2 };
    case 8: {
        // Any CSI with a private marker: parameters, intermediates, a final.
        std::string made = "\x1b[";
        made += static_cast<char>('<' + in.byte() % 4);
        for (std::size_t n = in.byte(); n > 0 && !in.empty(); --n)
            made += static_cast<char>(0x30 + in.byte() % 16);
        for (std::size_t n = in.byte() % 3; n > 0; --n)
            made += static_cast<char>(0x20 + in.byte() % 16);
        made += static_cast<char>(0x40 + in.byte() % 63);
        return { made, 3 };
    }
    case 9: {
        // A report without a marker: the grid's size, a status, a mode.
        constexpr std::string_view finals = "tcnxy";
        std::string made = "\x1b[" + numbers(in, 1 + in.byte() % 4);
        if (in.flag())
            made += '$';
        made += finals[in.byte() % finals.size()];
        return { made, 0 };
    }
    case 10: {
        // A string far longer than the decoder holds.
        static constexpr std::string_view introducers = "]P_X^";
        const std::size_t length = std::min<std::size_t>(longest_made, std::size_t { in.u16() } * 4);
        std::string made = "\x1b";
        made += introducers[in.byte() % introducers.size()];
        made += std::string(length, text_byte(in.byte()));
        return { made + terminator(bell), 2 };
    }
    default: {
        // A CSI far longer than the decoder holds, device attributes or not.
        const std::size_t length = std::min<std::size_t>(longest_made, std::size_t { in.u16() } * 4);
        std::string made = "\x1b[?" + std::string(length, static_cast<char>('0' + in.byte() % 10));
        return { made + (in.flag() ? "c" : "S"), 3 };
    }
    }
}

void require_within_cap(PixelSize pixels, const char* property)
{
    require(pixels.width >= 0 && pixels.height >= 0 && pixels.width <= largest_picture_side
            && pixels.height <= largest_picture_side,
        property);
}

// The back end's start-up over the replies: the answers taken as they come,
// the renderer chosen once the last answer came or the wait ran out, and
// again when the last answer comes late.
class Startup {
public:
    Startup(TerminalGraphics setting, bool multiplexer, ColourDepth depth, TerminalSize size, PixelSize said)
        : m_setting(setting)
        , m_multiplexer(multiplexer)
        , m_depth(depth)
        , m_size(size)
        , m_said(said)
    {
    }

    void arrive(std::span<const std::uint8_t> bytes)
    {
        m_decoder.feed(bytes, m_keys);
        require(m_keys.empty(), "no reply byte reaches the keyboard");
        take();
    }
    // The wait for the answers, or for what follows an Esc, ran out.
    void wait_runs_out()
    {
        m_decoder.expire(m_keys);
        require(m_keys.empty(), "no reply byte cut off reaches the keyboard");
        require(!m_decoder.pending(), "nothing is held once the wait has run out");
        if (!m_renderer)
            choose();
        take();
    }

    Graphics graphics() const { return m_graphics; }
    Renderer& renderer() const { return *m_renderer; }
    PixelSize shown_pixels() const { return shown_pixel_size(known(), m_size); }
    const TerminalAnswers& answers() const { return m_answers; }

private:
    void take()
    {
        const bool last = m_answers.take_replies(m_decoder.take_replies());
        if (last)
            choose();
    }
    PixelSize known() const { return known_pixel_size(m_said, m_cell, m_size); }
    void choose()
    {
        if (m_cell.width <= 0)
            m_cell = answered_cell(m_answers, m_size);
        const PixelSize pixels = known();
        require_within_cap(pixels, "the size in pixels known is within the cap");
        const Graphics graphics = choose_graphics(m_setting, m_answers, m_multiplexer, sixel_built, pixels);
        if (m_renderer && graphics == m_graphics)
            return;
        m_graphics = graphics;
        m_renderer = make_renderer(graphics, m_depth, true, m_answers, pixels, m_size);
    }

    TerminalGraphics m_setting;
    bool m_multiplexer;
    ColourDepth m_depth;
    TerminalSize m_size;
    PixelSize m_said;
    PixelSize m_cell {};
    KeyDecoder m_decoder;
    std::vector<Key> m_keys;
    TerminalAnswers m_answers;
    Graphics m_graphics = Graphics::Blocks;
    std::unique_ptr<Renderer> m_renderer;
};

void check_renderer(const Startup& startup, TerminalGraphics setting, bool multiplexer)
{
    const Graphics graphics = startup.graphics();
    require(graphics == Graphics::Blocks || graphics == Graphics::Kitty || graphics == Graphics::Sixel,
        "the picture is one of the three");
    require(sixel_built || graphics != Graphics::Sixel, "sixel only where the build has it");
    require(setting != TerminalGraphics::Blocks || graphics == Graphics::Blocks, "half blocks when asked");
    require(setting != TerminalGraphics::Auto || !multiplexer || graphics == Graphics::Blocks,
        "half blocks inside a multiplexer");
    const Renderer* renderer = &startup.renderer();
    switch (graphics) {
    case Graphics::Kitty:
        require(dynamic_cast<const KittyRenderer*>(renderer) != nullptr, "kitty graphics drawn by its renderer");
        break;
#ifdef ORMIT_HAS_SIXEL
    case Graphics::Sixel:
        require(dynamic_cast<const SixelRenderer*>(renderer) != nullptr, "sixel drawn by its renderer");
        break;
#endif
    default:
        require(dynamic_cast<const HalfBlockRenderer*>(renderer) != nullptr, "half blocks drawn by their renderer");
    }
}

// A few frames of the graphics screen, each changing a little.
void draw_frames(FuzzInput& in, Renderer& renderer, TerminalSize size, PixelSize pixels)
{
    ScreenFixture fixture(AdapterMode::Text80);
    FrameBuilder builder(cp866_font());
    fixture.screen.set_screen_mode(1, 0);
    renderer.set_pixel_size(pixels);
    std::string out;
    for (int frame = 0; frame < 3; ++frame) {
        const int x0 = in.u16() % 320;
        const int y0 = in.byte() % 200;
        const int x1 = std::min(319, x0 + in.byte());
        const int y1 = std::min(199, y0 + in.byte() % 64);
        fixture.screen.fill_rect(x0, y0, x1, y1, static_cast<ColourIndex>(1 + frame % 3));
        out.clear();
        renderer.draw(builder.update(fixture.screen), size, frame == 0, out);
    }
    if (const auto* drawn = dynamic_cast<const PixelRenderer*>(&renderer)) {
        require_within_cap(
            PixelSize { drawn->layout().left + drawn->layout().width, drawn->layout().top + drawn->layout().height },
            "the picture drawn is within the cap");
    }
}

} // namespace

} // namespace ormit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ormit;
    using namespace ormit::platform;
    using namespace ormit::platform::terminal;
    using fuzz::require;
    fuzz::FuzzInput in(std::span<const std::uint8_t>(data, size));

    const auto setting = static_cast<TerminalGraphics>(in.byte() % 4);
    const std::uint8_t flags = in.byte();
    const bool multiplexer = (flags & 1) != 0;
    const auto depth = static_cast<ColourDepth>((flags >> 1) % 3);
    // The grid and its pixels as the terminal says them with its size.
    const int columns_said = 1 + in.u16() % 0x7FFF;
    const int rows_said = 1 + in.u16() % 0x7FFF;
    const TerminalSize grid { std::min(columns_said, largest_grid), std::min(rows_said, largest_grid) };
    const int width_said = in.u16();
    const int height_said = in.u16();
    const PixelSize said = pixels_taken(width_said, height_said, columns_said, rows_said);
    fuzz::require_within_cap(said, "the size in pixels said with the size is within the cap");
    const std::size_t piece = 1 + in.byte() % 64;
    const std::size_t replies = in.byte() % (fuzz::most_replies + 1);

    fuzz::Startup startup(setting, multiplexer, depth, grid, said);
    // The replies, each late or not, some cut, in pieces.
    std::string stream;
    const auto deliver = [&] {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
        for (std::size_t at = 0; at < stream.size(); at += piece)
            startup.arrive(std::span<const std::uint8_t>(bytes + at, std::min(piece, stream.size() - at)));
        stream.clear();
    };
    for (std::size_t count = 0; count < replies && !in.empty(); ++count) {
        const std::uint8_t kind = in.byte();
        const std::uint8_t reply_flags = in.byte();
        fuzz::Reply reply = fuzz::make_reply(in, kind, (reply_flags & 4) != 0);
        if ((reply_flags & 2) != 0) {
            deliver();
            startup.wait_runs_out();
        }
        if ((reply_flags & 1) != 0 && reply.kept_when_cut > 0 && reply.bytes.size() > reply.kept_when_cut) {
            reply.bytes.resize(reply.kept_when_cut + in.u16() % (reply.bytes.size() - reply.kept_when_cut));
            if (reply.bytes.back() == '\x1b')
                reply.bytes.pop_back();
        }
        stream += reply.bytes;
    }
    deliver();
    startup.wait_runs_out();

    const TerminalAnswers& answers = startup.answers();
    fuzz::require_within_cap(answers.pixels, "the size in pixels answered is taken within the cap");
    fuzz::require_within_cap(PixelSize { answers.largest_width, answers.largest_height },
        "the largest image answered is taken within the cap");
    fuzz::check_renderer(startup, setting, multiplexer);
    const PixelSize pixels = startup.shown_pixels();
    fuzz::require_within_cap(pixels, "the size in pixels drawn at is within the cap");
    require(pixels.width > 0 && pixels.height > 0, "the picture is drawn at some size in pixels");
    const PixelLayout layout = pixel_layout(pixels, grid, 320, 200, 0);
    fuzz::require_within_cap(
        PixelSize { layout.left + layout.width, layout.top + layout.height }, "the picture's layout is within the cap");

    if (static_cast<long long>(pixels.width) * pixels.height <= fuzz::drawn_area_budget
        && grid.columns * grid.rows <= fuzz::drawn_cells_budget) {
        testing::restart_heap_peak();
        const std::size_t before = testing::heap_figures().live_bytes;
        fuzz::draw_frames(in, startup.renderer(), grid, pixels);
        require(testing::heap_figures().peak_bytes - before <= fuzz::drawing_heap_budget,
            "drawing holds no more memory than the picture takes");
    }
    return 0;
}
