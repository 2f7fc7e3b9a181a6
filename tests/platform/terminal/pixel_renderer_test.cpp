#include "platform/terminal/kitty_renderer.hpp"
#ifdef ORMIT_HAS_SIXEL
#include "platform/terminal/sixel_renderer.hpp"
#endif

#include "platform/font.hpp"
#include "platform/terminal/screen_fixture.hpp"
#include "support/base64.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifdef ORMIT_HAS_SIXEL
#include <sixel.h>
#endif
#ifdef ORMIT_HAS_ZLIB
#include <zlib.h>
#endif

namespace ormit::platform::terminal {
namespace {

// A graphics frame of a small picture (8 x 5, four colours in a pattern),
// which a text area of 40 x 10 cells of one pixel each shows at scale 1:
// 8 x 6 (4:3) pixels from (16, 2).
Frame small_frame()
{
    Frame frame;
    frame.graphics = true;
    frame.dots.width = 8;
    frame.dots.height = 5;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 8; ++x)
            frame.dots.indices.push_back(static_cast<std::uint8_t>((x + y * 3) % 4));
    }
    frame.dots.palette = { Rgb { 0, 0, 170 }, Rgb { 0, 170, 0 }, Rgb { 170, 0, 0 }, Rgb { 170, 85, 0 } };
    frame.colour_numbers = { 1, 2, 4, 6 };
    frame.number = 1;
    return frame;
}

constexpr TerminalSize small_area { 40, 10 };
constexpr PixelSize small_pixels { 40, 10 };

// The RGB of the area's pixels in a rectangle, as the layout shows the frame.
std::vector<std::uint8_t> expected_rgb(const Frame& frame, const PixelLayout& layout, Rect area)
{
    std::vector<std::uint8_t> rgb;
    for (int y = area.y; y < area.bottom(); ++y) {
        for (int x = area.x; x < area.right(); ++x) {
            const Rgb colour = frame.dots.palette[area_pixel(frame, layout, x, y)];
            rgb.insert(rgb.end(), { colour.r, colour.g, colour.b });
        }
    }
    return rgb;
}

using test::from_base64;

// The pixels of a kitty command: base64, and zlib's where o=z says so.
#ifdef ORMIT_HAS_ZLIB
constexpr std::string_view packing = ",o=z";
#else
constexpr std::string_view packing = "";
#endif

std::vector<std::uint8_t> kitty_pixels(std::string_view base64, std::size_t size)
{
    std::vector<std::uint8_t> bytes = from_base64(base64);
#ifdef ORMIT_HAS_ZLIB
    std::vector<std::uint8_t> pixels(size);
    auto length = static_cast<uLongf>(size);
    EXPECT_EQ(uncompress(pixels.data(), &length, bytes.data(), static_cast<uLong>(bytes.size())), Z_OK);
    EXPECT_EQ(length, size);
    return pixels;
#else
    EXPECT_EQ(bytes.size(), size);
    return bytes;
#endif
}

TEST(PixelLayoutTest, TheLargestWholeScaleOfFourToThreeCentred)
{
    struct LayoutCase {
        PixelSize pixels;
        TerminalSize size;
        int spare_rows;
        PixelLayout layout;
        PixelSize largest {};
    };
    const LayoutCase cases[] {
        // 200 x 70 cells of 8 x 15 hold scale 4 (1280 x 960), but the
        // terminal takes images of 1000 x 1000 at most: scale 3, whose whole
        // cells (960 x 735 from row 10) fit.
        { { 1604, 1054 }, { 200, 70 }, 1, { 4, 160, 37, 1280, 960, 8, 15, 1035 } },
        { { 1604, 1054 }, { 200, 70 }, 1, { 3, 320, 157, 960, 720, 8, 15, 1035 }, { 1000, 1000 } },
        // Scale 3's 960 columns from pixel 324 take 121 cells of 8: 968
        // pixels, beyond 962.
        { { 1608, 720 }, { 201, 36 }, 0, { 2, 484, 120, 640, 480, 8, 20, 720 }, { 962, 800 } },
        // 80 x 24 cells of 10 x 20: 800 x 480 holds 640 x 480.
        { { 800, 480 }, { 80, 24 }, 0, { 2, 80, 0, 640, 480, 10, 20, 480 } },
        // The bottom row kept free: 460 rows hold only scale 1.
        { { 800, 480 }, { 80, 24 }, 1, { 1, 240, 110, 320, 240, 10, 20, 460 } },
        // Pixels beyond whole cells are not used.
        { { 965, 725 }, { 96, 36 }, 0, { 3, 0, 0, 960, 720, 10, 20, 720 } },
        // Too small for scale 1.
        { { 319, 480 }, { 80, 24 }, 0, {} },
        // Nothing known.
        { { 0, 0 }, { 80, 24 }, 0, {} },
    };
    for (const LayoutCase& c : cases) {
        EXPECT_EQ(pixel_layout(c.pixels, c.size, 320, 200, c.spare_rows, c.largest), c.layout)
            << c.pixels.width << " x " << c.pixels.height << " at most " << c.largest.width;
    }
    // Each shown row of a 200-row picture at 240: rows 0..4 of the picture
    // begin at shown rows 0, 2, 3, 4, 5 (ceil of y * 6 / 5).
    const PixelLayout layout { 1, 10, 20, 320, 240, 10, 20, 480 };
    EXPECT_EQ(scaled_rect(layout, 200, rect_between(3, 1, 5, 4)), rect_between(13, 22, 15, 25));
}

TEST(PixelLayoutTest, ARowOfTheAreaIsWhatItsPixelsShowOneByOne)
{
    const Frame frame = small_frame();
    // Scales 1, 2, 3 and 5, the picture off the area's edges, rows repeated
    // and rectangles that cut a pixel's run on either side.
    const PixelLayout layouts[] {
        { 1, 16, 2, 8, 6, 1, 1, 10 },
        { 2, 3, 1, 16, 12, 10, 20, 20 },
        { 3, 5, 1, 24, 18, 10, 20, 20 },
        { 5, 1, 0, 40, 30, 10, 20, 40 },
    };
    const Rect areas[] { rect_between(0, 0, 40, 10), rect_between(6, 0, 28, 20), rect_between(7, 3, 8, 4),
        rect_between(20, 2, 21, 19) };
    for (const PixelLayout& layout : layouts) {
        for (const Rect& area : areas) {
            for (int y = area.y; y < area.bottom(); ++y) {
                std::vector<std::uint8_t> row(static_cast<std::size_t>(area.width), 9);
                area_row(frame, layout, y, area.x, area.right(), row.data());
                for (int x = area.x; x < area.right(); ++x)
                    ASSERT_EQ(row[static_cast<std::size_t>(x - area.x)], area_pixel(frame, layout, x, y))
                        << "scale " << layout.scale << " at " << x << ", " << y;
                if (y > area.y && area_source_row(frame, layout, y) == area_source_row(frame, layout, y - 1)) {
                    std::vector<std::uint8_t> above(row.size());
                    area_row(frame, layout, y - 1, area.x, area.right(), above.data());
                    EXPECT_EQ(row, above);
                }
            }
        }
    }
}

TEST(KittyRendererTest, AWholePictureThenOnlyWhatChangedDecodeToTheFrame)
{
    KittyRenderer renderer(ColourDepth::TrueColour, true);
    renderer.set_pixel_size(small_pixels);
    Frame frame = small_frame();
    std::string out;
    renderer.draw(frame, small_area, true, out);
    const PixelLayout& layout = renderer.layout();
    ASSERT_EQ(layout, (PixelLayout { 1, 16, 2, 8, 6, 1, 1, 10 }));

    const std::string head = "\x1b[?2026h\x1b[?25l\x1b[48;2;0;0;170m\x1b[2J\x1b[0m\x1b[3;17H"
                             "\x1b_Ga=T,f=24,q=2,C=1,i=1701,s=8,v=6,X=0,Y=0"
        + std::string(packing) + ",m=0;";
    const std::string tail = "\x1b\\\x1b[?2026l";
    ASSERT_EQ(out.substr(0, head.size()), head);
    ASSERT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(kitty_pixels(out.substr(head.size(), out.size() - head.size() - tail.size()), 8 * 6 * 3),
        expected_rgb(frame, layout, rect_between(16, 2, 24, 8)));

    // One pixel changes: one edit of the image's own frame, in place. Picture
    // row 2 of 5 shows in row 3 of 6.
    frame.dots.indices[2 * 8 + 5] = 0;
    frame.number = 2;
    out.clear();
    renderer.draw(frame, small_area, false, out);
    const std::string edit
        = "\x1b[?2026h\x1b_Ga=f,r=1,f=24,X=1,q=2,i=1701,x=5,y=3,s=1,v=1" + std::string(packing) + ",m=0;";
    ASSERT_EQ(out.substr(0, edit.size()), edit);
    EXPECT_EQ(kitty_pixels(out.substr(edit.size(), out.size() - edit.size() - tail.size()), 3),
        (std::vector<std::uint8_t> { 0, 0, 170 }));

    out.clear();
    frame.number = 3;
    renderer.draw(frame, small_area, false, out);
    EXPECT_EQ(out, "") << "nothing changed, nothing written";
    EXPECT_EQ(renderer.give_back_bytes(), "\x1b_Ga=d,d=I,i=1701,q=2\x1b\\");
}

TEST(KittyRendererTest, LargePicturesGoInChunksOfAtMost4096AndEditsInPiecesOfOneChunk)
{
    // A picture of noise, which packs badly.
    Frame frame = small_frame();
    frame.dots.width = 320;
    frame.dots.height = 200;
    frame.dots.indices.resize(320 * 200);
    std::uint32_t noise = 12345;
    for (std::uint8_t& index : frame.dots.indices) {
        noise = noise * 1103515245 + 12345;
        index = static_cast<std::uint8_t>((noise >> 16) & 3);
    }
    KittyRenderer renderer(ColourDepth::TrueColour, true);
    renderer.set_pixel_size(PixelSize { 800, 480 });
    std::string out;
    renderer.draw(frame, TerminalSize { 80, 24 }, true, out);
    std::size_t commands = 0;
    std::string payload;
    for (std::size_t at = out.find("\x1b_G"); at != std::string::npos; at = out.find("\x1b_G", at + 1)) {
        const std::size_t data = out.find(';', at) + 1;
        const std::size_t end = out.find("\x1b\\", data);
        EXPECT_LE(end - data, kitty_chunk);
        EXPECT_EQ(out.compare(data - 4, 4, end == out.rfind("\x1b\\") ? "m=0;" : "m=1;"), 0) << commands;
        payload += out.substr(data, end - data);
        ++commands;
    }
    EXPECT_GT(commands, 2U);
    EXPECT_EQ(
        kitty_pixels(payload, 640 * 480 * 3), expected_rgb(frame, renderer.layout(), rect_between(80, 0, 720, 480)));

    // Changed rows across the picture: edits, none chunked.
    for (int y = 100; y < 120; ++y) {
        for (int x = 0; x < 320; ++x)
            frame.dots.indices[static_cast<std::size_t>(y * 320 + x)] ^= 1;
    }
    frame.number = 2;
    out.clear();
    renderer.draw(frame, TerminalSize { 80, 24 }, false, out);
    EXPECT_EQ(out.find("m=1"), std::string::npos);
    EXPECT_GT(out.find("a=f"), 0U);
    for (std::size_t at = out.find("\x1b_G"); at != std::string::npos; at = out.find("\x1b_G", at + 1))
        EXPECT_LE(out.find("\x1b\\", at) - out.find(';', at) - 1, kitty_chunk);
}

TEST(KittyRendererTest, PicturesOfEveryRunLengthAndScaleDecodeToTheirPixels)
{
    // Runs of one colour from one pixel to whole rows (copies longer than
    // one piece), rows repeated and not, at scales 1 to 3.
    const std::vector<std::function<std::uint8_t(int, int)>> pictures {
        [](int, int) { return std::uint8_t { 2 }; },
        [](int x, int y) { return static_cast<std::uint8_t>((x / (1 + y % 97)) % 4); },
        [](int x, int y) { return static_cast<std::uint8_t>(x * y % 7 == 0 ? 3 : (x + y) % 2); },
    };
    for (std::size_t picture = 0; picture < pictures.size(); ++picture) {
        Frame frame = small_frame();
        frame.dots.width = 320;
        frame.dots.height = 200;
        frame.dots.indices.clear();
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x)
                frame.dots.indices.push_back(pictures[picture](x, y));
        }
        for (const int scale : { 1, 2, 3 }) {
            SCOPED_TRACE("picture " + std::to_string(picture) + ", scale " + std::to_string(scale));
            KittyRenderer renderer(ColourDepth::TrueColour, true);
            renderer.set_pixel_size(PixelSize { 320 * scale, 240 * scale });
            std::string out;
            renderer.draw(frame, TerminalSize { 80, 24 }, true, out);
            std::string payload;
            for (std::size_t at = out.find("\x1b_G"); at != std::string::npos; at = out.find("\x1b_G", at + 1)) {
                const std::size_t data = out.find(';', at) + 1;
                payload += out.substr(data, out.find("\x1b\\", data) - data);
            }
            const PixelLayout& layout = renderer.layout();
            ASSERT_EQ(layout.scale, scale);
            EXPECT_EQ(kitty_pixels(payload, static_cast<std::size_t>(layout.width * layout.height * 3)),
                expected_rgb(frame, layout,
                    rect_between(layout.left, layout.top, layout.left + layout.width, layout.top + layout.height)));
        }
    }
}

#ifdef ORMIT_HAS_SIXEL

// The image of a sixel sequence, decoded by libsixel: indices into its
// palette, turned into RGB.
struct DecodedSixel {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

DecodedSixel decoded_sixel(const std::string& sequence)
{
    DecodedSixel image;
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int colours = 0;
    std::string bytes = sequence;
    const SIXELSTATUS status = sixel_decode_raw(reinterpret_cast<unsigned char*>(bytes.data()),
        static_cast<int>(bytes.size()), &pixels, &image.width, &image.height, &palette, &colours, nullptr);
    EXPECT_EQ(status, SIXEL_OK);
    if (status != SIXEL_OK)
        return image;
    EXPECT_LE(colours, 256);
    for (int i = 0; i < image.width * image.height; ++i) {
        const int index = pixels[i];
        image.rgb.insert(image.rgb.end(), { palette[index * 3], palette[index * 3 + 1], palette[index * 3 + 2] });
    }
    sixel_allocator_t* allocator = nullptr;
    sixel_allocator_new(&allocator, nullptr, nullptr, nullptr, nullptr);
    sixel_allocator_free(allocator, pixels);
    sixel_allocator_free(allocator, palette);
    sixel_allocator_unref(allocator);
    return image;
}

// Sixel colours are whole percents: 170 comes back as 171.
void expect_near(const std::vector<std::uint8_t>& have, const std::vector<std::uint8_t>& want)
{
    ASSERT_EQ(have.size(), want.size());
    for (std::size_t i = 0; i < have.size(); ++i)
        ASSERT_NEAR(have[i], want[i], 2) << "byte " << i;
}

// The sixel sequence of out, after the jump to its cell; the jump's row and
// column.
std::string sixel_after_jump(const std::string& out, std::size_t from, int& row, int& column)
{
    const std::size_t jump = out.find("\x1b[", from);
    const std::size_t final_at = out.find('H', jump);
    row = std::stoi(out.substr(jump + 2));
    column = std::stoi(out.substr(out.find(';', jump) + 1));
    const std::size_t start = out.find("\x1bP", final_at);
    const std::size_t end = out.find("\x1b\\", start);
    EXPECT_EQ(start, final_at + 1) << "the image follows the jump";
    return out.substr(start, end + 2 - start);
}

TEST(SixelRendererTest, AWholePictureThenTheChangedCellsDecodeToTheFrameInFourRegisters)
{
    SixelRenderer renderer(ColourDepth::TrueColour, true);
    renderer.set_pixel_size(small_pixels);
    Frame frame = small_frame();
    std::string out;
    renderer.draw(frame, small_area, true, out);
    // The bottom row stays free: 9 rows of one pixel hold 8 x 6 from (16, 1).
    const PixelLayout& layout = renderer.layout();
    ASSERT_EQ(layout, (PixelLayout { 1, 16, 1, 8, 6, 1, 1, 9 }));
    const std::string head = "\x1b[?2026h\x1b[?25l\x1b[48;2;0;0;170m\x1b[2J\x1b[0m";
    ASSERT_EQ(out.substr(0, head.size()), head);
    ASSERT_EQ(out.substr(out.size() - 8), "\x1b[?2026l");
    int row = 0;
    int column = 0;
    const std::string image = sixel_after_jump(out, head.size(), row, column);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 17);
    EXPECT_EQ(
        out.size(), head.size() + std::to_string(row).size() + std::to_string(column).size() + 4 + image.size() + 8)
        << "nothing but the jump and the image";
    // Four colour registers, defined once each.
    std::size_t registers = 0;
    for (std::size_t at = image.find('#'); at != std::string::npos; at = image.find('#', at + 1))
        registers += image.compare(at + 2, 3, ";2;") == 0 ? 1U : 0U;
    EXPECT_EQ(registers, 4U);
    DecodedSixel decoded = decoded_sixel(image);
    EXPECT_EQ(decoded.width, 8);
    EXPECT_EQ(decoded.height, 6);
    expect_near(decoded.rgb, expected_rgb(frame, layout, rect_between(16, 1, 24, 7)));

    // One pixel changes: the cells that show it, here its one shown pixel
    // (area row 4), and as many below as make the six rows of a band, but
    // for the bottom row: rows 3 to 8.
    frame.dots.indices[2 * 8 + 5] = 0;
    frame.number = 2;
    out.clear();
    renderer.draw(frame, small_area, false, out);
    ASSERT_EQ(out.substr(0, 8), "\x1b[?2026h");
    const std::string update = sixel_after_jump(out, 8, row, column);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 22);
    decoded = decoded_sixel(update);
    EXPECT_EQ(decoded.width, 1);
    EXPECT_EQ(decoded.height, 6);
    expect_near(decoded.rgb, expected_rgb(frame, layout, rect_between(21, 3, 22, 9)));
}

#endif

TEST(PixelRendererTest, FramesNotDrawnBetweenChangeWhatIsComparedNotWhatIsWritten)
{
    // After frames that changed nothing, the renderer compares only the rows
    // the frame says changed; after one that changed the picture, every
    // row. Either way it writes what a renderer comparing every row writes.
    std::vector<std::function<std::unique_ptr<PixelRenderer>()>> kinds {
        [] { return std::make_unique<KittyRenderer>(ColourDepth::TrueColour, true); },
#ifdef ORMIT_HAS_SIXEL
        [] { return std::make_unique<SixelRenderer>(ColourDepth::TrueColour, true); },
#endif
    };
    constexpr TerminalSize size { 80, 24 };
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        SCOPED_TRACE(kind);
        ScreenFixture f;
        f.screen.set_screen_mode(1, 0);
        f.screen.set_colours(0, 0, {});
        FrameBuilder builder(cp866_font());
        const std::unique_ptr<PixelRenderer> trusting = kinds[kind]();
        const std::unique_ptr<PixelRenderer> comparing = kinds[kind]();
        for (PixelRenderer* renderer : { trusting.get(), comparing.get() })
            renderer->set_pixel_size(PixelSize { 640, 480 });
        for (int step = 0; step < 9; ++step) {
            f.screen.fill_rect(
                step * 30, 20 + step * 15, step * 30 + 40, 30 + step * 15, static_cast<ColourIndex>(1 + step % 3));
            // Frames not drawn: none, one of the same picture, one of another.
            if (step % 3 == 1)
                builder.update(f.screen);
            if (step % 3 == 2) {
                builder.update(f.screen);
                f.screen.plot_pixel(300 - step * 20, 190 - step * 9, 3);
                builder.update(f.screen);
            }
            f.screen.plot_pixel(step * 35, 5 + step, 2);
            const Frame& frame = builder.update(f.screen);
            Frame unknown = frame;
            unknown.same_picture_since = 0;
            std::string trusted;
            std::string compared;
            trusting->draw(frame, size, step == 0, trusted);
            comparing->draw(unknown, size, step == 0, compared);
            EXPECT_FALSE(trusted.empty()) << step;
            ASSERT_EQ(trusted, compared) << step;
        }
    }
}

} // namespace
} // namespace ormit::platform::terminal
