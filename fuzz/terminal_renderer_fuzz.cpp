// The terminal back end's renderers with any screen and any sequence of
// frames: drawn, skipped, drawn anew, at sizes that change between them.
//
// Input: the renderer (half blocks, kitty; sixel where built), the colour
// depth, whether the text screen has colours, the grid's columns and rows
// and a cell's pixels; then steps, each a byte choosing what it does and
// the bytes it reads.
//
// Whatever came before, what the terminal shows after the last frame is
// that frame: for half blocks, the model terminal replaying every byte
// shows the cells of the frame made afresh (the picture scaled, its text
// as characters, the text screen, or the notice of a terminal too small);
// for the pixel renderers, the image they built up holds the frame's
// pixels at the place of the layout.

#define ORMIT_MODEL_TERMINAL_WITHOUT_GTEST

#include "harness/fuzz_check.hpp"
#include "harness/fuzz_input.hpp"
#include "platform/font.hpp"
#include "platform/terminal/half_block_renderer.hpp"
#include "platform/terminal/kitty_renderer.hpp"
#include "platform/terminal/model_terminal.hpp"
#include "platform/terminal/screen_fixture.hpp"
#include "support/base64.hpp"
#ifdef ORMIT_HAS_SIXEL
#include "platform/terminal/sixel_renderer.hpp"

#include <sixel.h>
#endif

#ifdef ORMIT_HAS_ZLIB
#include <zlib.h>
#endif

#include <memory>
#include <string>
#include <vector>

namespace ormit::fuzz {

namespace {

using namespace platform;
using namespace platform::terminal;

// Enough for a frame drawn, changed, skipped, resized and drawn again, and
// few enough that a run takes milliseconds.
constexpr int most_steps = 12;
// Grids up to 80 x 40 with cells up to 8 x 16 pixels: room for the pixel
// picture at scales 1 and 2.
constexpr int most_columns = 80;
constexpr int most_rows = 40;

// What a terminal of pixels shows: the area's pixels as RGB, built from
// kitty commands (one image and its place) and sixel images (at the cell
// of the jump before them).
class PixelModel {
public:
    // sixel: whether sixel images come, which draw into the area's pixels
    // (a kitty image is kept on its own).
    PixelModel(int width, int height, PixelSize cell, bool sixel)
        : m_width(width)
        , m_height(height)
        , m_cell(cell)
        , m_rgb(sixel ? static_cast<std::size_t>(width * height) * 3 : 0)
    {
    }

    // Follows the bytes of one drawn frame. The cursor, the pixels and a half-received kitty image
    // carry over to the next call, so later frames build on earlier ones, but an escape sequence
    // must end within the call that started it.
    void play(const std::string& bytes)
    {
        for (std::size_t i = 0; i < bytes.size();) {
            if (bytes.compare(i, 2, "\x1b[") == 0) {
                // The parameters run up to the first byte from 0x40 to 0x7E, which ends the
                // sequence and names the command.
                std::size_t end = i + 2;
                while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E))
                    ++end;
                require(end < bytes.size(), "a CSI ends");
                const std::string parameters = bytes.substr(i + 2, end - i - 2);
                // The terminal counts rows and columns from 1 and the model from 0: the parameters
                // 5;10 give row 4 and column 9. A missing part means the first row or column.
                // std::stoi stops at the semicolon, so the row needs no cutting out.
                if (bytes[end] == 'H') {
                    const std::size_t semicolon = parameters.find(';');
                    m_row = parameters.empty() ? 0 : std::stoi(parameters) - 1;
                    m_column = semicolon == std::string::npos ? 0 : std::stoi(parameters.substr(semicolon + 1)) - 1;
                } else if (bytes[end] == 'J') {
                    std::fill(m_rgb.begin(), m_rgb.end(), std::uint8_t { 0 });
                    m_image_shown = false;
                }
                i = end + 1;
            } else if (bytes.compare(i, 3, "\x1b_G") == 0) {
                // Base64 has no escape character, so the first terminator found is the end of this
                // command and not a part of its data.
                const std::size_t end = bytes.find("\x1b\\", i);
                require(end != std::string::npos, "a kitty command ends");
                kitty(bytes.substr(i + 3, end - i - 3));
                i = end + 2;
            } else if (bytes.compare(i, 2, "\x1bP") == 0) {
                const std::size_t end = bytes.find("\x1b\\", i);
                require(end != std::string::npos, "a sixel image ends");
                sixel(bytes.substr(i, end + 2 - i));
                i = end + 2;
            } else {
                // Characters and other bytes leave no pixels and do not move the cursor here, so
                // an image stands at the last jump before it.
                ++i;
            }
        }
    }

    // The kitty image where it stands, or the sixel pixels.
    Rgb at(int x, int y) const
    {
        if (m_image_shown) {
            const int ix = x - m_image_left;
            const int iy = y - m_image_top;
            if (ix < 0 || iy < 0 || ix >= m_image_width || iy >= m_image_height)
                return Rgb {};
            const std::size_t p = (static_cast<std::size_t>(iy) * static_cast<std::size_t>(m_image_width)
                                      + static_cast<std::size_t>(ix))
                * 3;
            return Rgb { m_image[p], m_image[p + 1], m_image[p + 2] };
        }
        if (m_rgb.empty())
            return Rgb {};
        const std::size_t p
            = (static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)) * 3;
        return Rgb { m_rgb[p], m_rgb[p + 1], m_rgb[p + 2] };
    }

private:
    // Finds the number of a key by comparing at the start of each entry between commas, with upper
    // and lower case distinct, so x and X are different keys. In "a=T,s=40,v=20" a search for v
    // looks at positions 0, 4 and 9 and returns 20. A key that is absent gives -1.
    static int key(const std::string& keys, const char* name)
    {
        const std::string wanted = std::string(name) + "=";
        for (std::size_t at = 0; at < keys.size();) {
            const std::size_t comma = std::min(keys.find(',', at), keys.size());
            if (keys.compare(at, wanted.size(), wanted) == 0)
                return std::stoi(keys.substr(at + wanted.size(), comma - at - wanted.size()));
            at = comma + 1;
        }
        return -1;
    }

    void kitty(const std::string& command)
    {
        const std::size_t semicolon = command.find(';');
        const std::string keys = command.substr(0, semicolon);
        if (keys.starts_with("a=d")) {
            m_image_shown = false;
            return;
        }
        if (!m_chunks_keys.empty() || keys.find("a=") != std::string::npos) {
            if (m_chunks_keys.empty())
                m_chunks_keys = keys;
            m_payload += command.substr(semicolon + 1);
        }
        if (key(keys, "m") == 1)
            return;
        const std::string first = std::exchange(m_chunks_keys, {});
        std::vector<std::uint8_t> data = test::from_base64(std::exchange(m_payload, {}));
        const int width = key(first, "s");
        const int height = key(first, "v");
        if (first.find("o=z") != std::string::npos) {
#ifdef ORMIT_HAS_ZLIB
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height) * 3);
            auto size = static_cast<uLongf>(pixels.size());
            require(uncompress(pixels.data(), &size, data.data(), static_cast<uLong>(data.size())) == Z_OK
                    && size == pixels.size(),
                "the compressed pixels unpack");
            data = std::move(pixels);
#endif
        }
        require(data.size() == static_cast<std::size_t>(width * height) * 3, "the pixels of the rectangle came");
        if (first.find("a=T") != std::string::npos) {
            m_image = data;
            m_image_width = width;
            m_image_height = height;
            m_image_left = m_column * m_cell.width + key(first, "X");
            m_image_top = m_row * m_cell.height + key(first, "Y");
            m_image_shown = true;
            return;
        }
        require(first.find("a=f,r=1") != std::string::npos, "an edit of the image's own frame");
        const int left = key(first, "x");
        const int top = key(first, "y");
        require(left >= 0 && top >= 0 && left + width <= m_image_width && top + height <= m_image_height,
            "an edit within the image");
        for (int y = 0; y < height; ++y) {
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(y * width * 3), width * 3,
                m_image.begin() + static_cast<std::ptrdiff_t>(((top + y) * m_image_width + left) * 3));
        }
    }

    // Decodes the image and paints it over m_rgb at the cursor's cell. Pixels outside it keep what
    // earlier images left, so a partial redraw shows together with the older picture.
    void sixel([[maybe_unused]] const std::string& image)
    {
#ifdef ORMIT_HAS_SIXEL
        std::string bytes = image;
        unsigned char* pixels = nullptr;
        unsigned char* palette = nullptr;
        int width = 0;
        int height = 0;
        int colours = 0;
        // The decoder gives one palette index for each pixel and the palette as RGB triples, both
        // in memory that the caller has to free.
        require(sixel_decode_raw(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                    &pixels, &width, &height, &palette, &colours, nullptr)
                == SIXEL_OK,
            "libsixel decodes the image");
        const int left = m_column * m_cell.width;
        const int top = m_row * m_cell.height;
        require(left + width <= m_width && top + height <= m_height, "the image stays within the area");
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int index = pixels[y * width + x];
                for (int c = 0; c < 3; ++c)
                    m_rgb[static_cast<std::size_t>(((top + y) * m_width + left + x) * 3 + c)] = palette[index * 3 + c];
            }
        }
        // A null allocator was passed to the decoder, so its buffers come from libsixel's default
        // one; an allocator made with null functions frees them the same way. Without this, memory
        // would grow with each image over a long run.
        sixel_allocator_t* allocator = nullptr;
        sixel_allocator_new(&allocator, nullptr, nullptr, nullptr, nullptr);
        sixel_allocator_free(allocator, pixels);
        sixel_allocator_free(allocator, palette);
        sixel_allocator_unref(allocator);
#endif
    }

    int m_width;
    int m_height;
    PixelSize m_cell;
    // The sixel pixels of the whole area, row by row, three bytes each.
    std::vector<std::uint8_t> m_rgb;
    // The cell of the last jump, counted from 0.
    int m_row = 0;
    int m_column = 0;
    // The keys of the transfer under way; empty means that none is, which is how kitty tells a
    // first chunk from a later one.
    std::string m_chunks_keys;
    std::string m_payload;
    // Kept apart from m_rgb, because edits are addressed within the image wherever it stands.
    std::vector<std::uint8_t> m_image;
    int m_image_width = 0;
    int m_image_height = 0;
    int m_image_left = 0;
    int m_image_top = 0;
    bool m_image_shown = false;
};

// The cells of a frame made afresh, as the half-block renderer shows it.
CellGrid expected_cells(const Frame& frame, TerminalSize size, bool text_colours)
{
    CellGrid grid(size.columns, size.rows);
    // The size is tested first, since the notice takes the place of graphics and text alike.
    if (too_small(size.columns, size.rows))
        notice_cells(grid);
    else if (frame.graphics)
        graphics_cells(frame, cp866_font(), picture_layout(size.columns, size.rows), grid);
    else
        text_cells(frame, grid, text_colours);
    return grid;
}

// Makes one change to the screen. The operands are brought into range by remainders, so most byte
// values lead to a usable call; a remainder of 7 changes nothing. The pixel and rectangle cases
// read their operands even on the text screen, where they draw nothing.
void step(FuzzInput& in, Screen& screen, std::uint8_t what)
{
    switch (what % 8) {
    case 0: {
        // The graphics screen, or the text screen in colour or not.
        const int mode = in.byte() % 3;
        screen.set_screen_mode(mode == 0 ? 1 : 0, mode == 1 ? 1 : 0);
        break;
    }
    case 1: {
        const int x = in.u16() % 320;
        const int y = in.byte() % 200;
        const int length = in.byte();
        const auto colour = static_cast<ColourIndex>(in.byte() % 4);
        if (screen.is_graphics()) {
            // A slanting run that moves down one row every three pixels and wraps at both edges:
            // from (318, 199), pixel 2 lands on (0, 199) and pixel 3 on (1, 0).
            for (int i = 0; i < length; ++i)
                screen.plot_pixel((x + i) % 320, (y + i / 3) % 200, colour);
        }
        break;
    }
    case 2: {
        const int x0 = in.u16() % 320;
        const int y0 = in.byte() % 200;
        // The far corner is cut to the screen and never lies before the near one, so a rectangle
        // has at least one pixel.
        const int x1 = std::min(319, x0 + in.byte());
        const int y1 = std::min(199, y0 + in.byte() % 64);
        const auto colour = static_cast<ColourIndex>(in.byte() % 4);
        if (screen.is_graphics())
            screen.fill_rect(x0, y0, x1, y1, colour);
        break;
    }
    case 3: {
        // Rows and columns count from 1. This column is for glyphs on the graphics screen; a text
        // cell reads its own below, up to the width of the current text mode.
        const int row = 1 + in.byte() % text_rows;
        const int column = 1 + in.byte() % 40;
        const std::uint8_t code = in.byte();
        if (screen.is_graphics())
            screen.draw_glyph(row, column, code);
        else
            screen.set_cell(row, 1 + in.byte() % screen.text_columns(), TextCell { code, in.byte() });
        break;
    }
    case 4:
        if (screen.is_graphics())
            screen.set_colours(in.byte() % 16, in.byte() % 2, {});
        break;
    case 5: screen.set_text_colour(static_cast<ColourIndex>(in.byte() % 4)); break;
    case 6: {
        screen.set_text_cursor(TextCursor { 1 + in.byte() % text_rows, 1 + in.byte() % 80 });
        screen.set_display_cursor_visible(in.flag());
        break;
    }
    default: break;
    }
}

} // namespace

} // namespace ormit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ormit;
    using namespace ormit::fuzz;
    FuzzInput in(std::span<const std::uint8_t>(data, size));
    const int kind = in.byte() % 3;
#ifndef ORMIT_HAS_SIXEL
    if (kind == 2)
        return 0;
#endif
    const auto depth = static_cast<ColourDepth>(in.byte() % 3);
    const bool text_colours = in.flag();
    TerminalSize terminal_size { 1 + in.byte() % most_columns, 1 + in.byte() % most_rows };
    const PixelSize cell { 1 + in.byte() % 8, 1 + in.byte() % 16 };

    std::unique_ptr<Renderer> renderer;
    if (kind == 0)
        renderer = std::make_unique<HalfBlockRenderer>(depth, text_colours);
    else if (kind == 1)
        renderer = std::make_unique<KittyRenderer>(depth, text_colours);
#ifdef ORMIT_HAS_SIXEL
    else
        renderer = std::make_unique<SixelRenderer>(depth, text_colours);
#endif

    ScreenFixture fixture(AdapterMode::Text80);
    FrameBuilder builder(cp866_font());
    std::unique_ptr<ModelTerminal> cells;
    std::unique_ptr<PixelModel> pixels;
    // Drawn anew as the back end does: at the start, after a resize, and
    // on a move between the text and the graphics screen.
    const auto begin = [&] {
        cells = std::make_unique<ModelTerminal>(terminal_size.columns, terminal_size.rows, depth);
        // The half blocks send characters only.
        if (kind != 0) {
            pixels = std::make_unique<PixelModel>(
                terminal_size.columns * cell.width, terminal_size.rows * cell.height, cell, kind == 2);
        }
        renderer->set_pixel_size(PixelSize { terminal_size.columns * cell.width, terminal_size.rows * cell.height });
    };
    begin();
    bool anew = true;
    bool graphics = false;
    std::string out;
    const auto present = [&](bool draw) {
        const Frame& frame = builder.update(fixture.screen);
        if (!draw)
            return;
        if (frame.graphics != graphics) {
            graphics = frame.graphics;
            begin();
            anew = true;
        }
        out.clear();
        renderer->draw(frame, terminal_size, anew, out);
        anew = false;
        cells->play(out);
        if (pixels)
            pixels->play(out);
    };
    for (int steps = 0; steps < most_steps && !in.empty(); ++steps) {
        const std::uint8_t what = in.byte();
        if (what < 64) {
            present(what % 4 != 0);
        } else if (what < 72) {
            terminal_size = TerminalSize { 1 + in.byte() % most_columns, 1 + in.byte() % most_rows };
            begin();
            anew = true;
        } else {
            failure_of([&] { step(in, fixture.screen, what); });
        }
    }
    present(true);

    const Frame& frame = builder.frame();
    const PixelLayout layout = kind == 0 || !frame.graphics
        ? PixelLayout {}
        : pixel_layout(PixelSize { terminal_size.columns * cell.width, terminal_size.rows * cell.height },
            terminal_size, frame.dots.width, frame.dots.height, kind == 2 ? 1 : 0);
    if (layout.scale == 0 || too_small(terminal_size.columns, terminal_size.rows)) {
        const std::string difference = cells->difference(expected_cells(frame, terminal_size, text_colours));
        if (!difference.empty())
            std::fprintf(stderr, "%s\n", difference.c_str());
        require(difference.empty(), "the terminal shows the cells of the last frame");
        return 0;
    }
    // Each dot scale pixels across, its rows spread over the layout's
    // height (200 rows shown as 240 for 4:3).
    const Picture& dots = frame.dots;
    // Sixel colours are whole percents.
    const int slack = kind == 2 ? 2 : 0;
    bool shown = true;
    for (int y = 0; y < layout.height; ++y) {
        const std::uint8_t* row
            = dots.indices.data() + static_cast<std::ptrdiff_t>(y * dots.height / layout.height) * dots.width;
        for (int x = 0; x < layout.width; ++x) {
            const Rgb want = dots.palette[row[x / layout.scale]];
            const Rgb have = pixels->at(layout.left + x, layout.top + y);
            shown = shown && std::abs(want.r - have.r) <= slack && std::abs(want.g - have.g) <= slack
                && std::abs(want.b - have.b) <= slack;
        }
    }
    require(shown, "the picture's pixels show at their place");
    return 0;
}
