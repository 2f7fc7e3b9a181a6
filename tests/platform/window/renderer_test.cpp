// The window's drawing, read back from the window: the picture at the
// display's shape between black bars, at any size. Three ways: under SDL's
// dummy video driver into the window's own surface and through SDL's
// software renderer, which both take the processor's stretch, and with
// OpenGL on a virtual X display, where the renderer stretches the picture.

#include "platform/window/renderer.hpp"

#include "fixture.hpp"
#include "platform/font.hpp"
#include "support/processes.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ormit::platform {
namespace {

using namespace window_testing;

// Draws known screens into real windows, reads the windows' pixels back and compares them with
// pixels worked out on the processor. Each parameterised test runs once per way of drawing: the
// fixture sets SDL's environment variables in SetUp, before the test body opens its WindowSession
// and makes a WindowRenderer on it. A picture goes from a ScreenFixture through a frame into draw,
// which fills a WindowPixels for the checks. Some tests keep one FrameBuilder and one renderer
// over several draws, to check drawing on top of what was there. The last test opens no window and
// holds copy_to_surface against SDL's blit.
enum class Drawing : std::uint8_t { Surface, Renderer, OpenGl };

// The environment variable name as it was, put back at the end.
class EnvironmentKept {
public:
    explicit EnvironmentKept(const char* name)
        : m_name(name)
    {
        // The value is copied into a string, as a later setenv may invalidate the pointer getenv
        // gave. A variable that is not set leaves m_value without a value, which is not the same
        // as one set to an empty text.
        if (const char* value = std::getenv(name))
            m_value = value;
    }
    ~EnvironmentKept()
    {
        // A variable that was not set is removed again rather than left empty.
        if (m_value)
            ::setenv(m_name, m_value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    EnvironmentKept(const EnvironmentKept&) = delete;
    EnvironmentKept& operator=(const EnvironmentKept&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* m_name;
    std::optional<std::string> m_value;
};

class RendererTest : public ::testing::TestWithParam<Drawing> {
protected:
    void SetUp() override
    {
        switch (GetParam()) {
        case Drawing::Surface:
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::unsetenv("SDL_RENDER_DRIVER");
            break;
        case Drawing::Renderer:
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::setenv("SDL_RENDER_DRIVER", "software", 1);
            break;
        case Drawing::OpenGl:
            // A skip or a failed ASSERT in SetUp keeps the test body from running; TearDown is
            // still called.
            if (!ormit::testing::on_path("Xvfb"))
                GTEST_SKIP() << "Xvfb is missing: the renderer's own stretch is not checked";
            // The virtual screen is larger than the largest window opened here, 1920x1080.
            m_display = std::make_unique<ormit::testing::VirtualDisplay>("2048x1536x24");
            ASSERT_FALSE(m_display->name().empty()) << "Xvfb did not start";
            ::setenv("SDL_VIDEODRIVER", "x11", 1);
            ::setenv("SDL_RENDER_DRIVER", "opengl", 1);
            ::setenv("DISPLAY", m_display->name().c_str(), 1);
            break;
        }
    }
    // SDL_VIDEODRIVER and DISPLAY are put back by the EnvironmentKept members instead.
    void TearDown() override { ::unsetenv("SDL_RENDER_DRIVER"); }

    // Whether renderer stretches as this way of drawing should; false, with
    // the test skipped, where OpenGL is not to be had.
    bool stretches_as_it_should(const WindowRenderer& renderer)
    {
        // OpenGl without the renderer's stretch is a failure and returns false, on which the
        // callers leave their test: the comparisons after it would only check the processor's
        // stretch once more.
        if (GetParam() == Drawing::OpenGl && !renderer.stretches_on_renderer()) {
            ADD_FAILURE() << "no OpenGL renderer on the virtual display";
            return false;
        }
        // This also catches the opposite case, Surface or Renderer stretching on the renderer. It
        // is recorded as a failure, but the test goes on.
        EXPECT_EQ(renderer.stretches_on_renderer(), GetParam() == Drawing::OpenGl);
        return true;
    }

private:
    // Both variables are read when the fixture is constructed, before SetUp changes them. Members
    // are destroyed in reverse order, so the virtual display goes before DISPLAY is put back;
    // sessions and renderers are locals of the test bodies and are gone by then.
    EnvironmentKept m_video { "SDL_VIDEODRIVER" };
    EnvironmentKept m_x_display { "DISPLAY" };
    std::unique_ptr<ormit::testing::VirtualDisplay> m_display;
};

// Gives the last part of a test's name, such as OpenGl for the value 2. The names stand in the
// order of the enumerators, and a new enumerator needs its name here, or the index runs past the
// array.
std::string drawing_name(const ::testing::TestParamInfo<Drawing>& drawing)
{
    constexpr const char* names[] = { "Surface", "Renderer", "OpenGl" };
    return names[static_cast<int>(drawing.param)];
}

// One window and the rectangle, in window pixels, where the picture must lie; text chooses the
// text screen instead of the pattern.
struct ShapeCase {
    const char* what;
    int width;
    int height;
    DisplayShape shape;
    bool text;
    Rect rect;
};

TEST_P(RendererTest, ShowsThePictureAtTheDisplaysShapeBetweenBlackBars)
{
    // The rectangle is the largest of the shape that fits, centred. In 700x500 with square pixels,
    // 320:200 gives 700 * 5 / 8 = 437.5 rows, rounded to 438, and the bar above is (500 - 438) / 2
    // = 31.
    const ShapeCase cases[] = {
        { "4:3 window, no bars", 640, 480, DisplayShape::FourThree, false, { 0, 0, 640, 480 } },
        { "wide window, bars left and right", 800, 480, DisplayShape::FourThree, false, { 80, 0, 640, 480 } },
        { "tall window, bars above and below", 640, 600, DisplayShape::FourThree, false, { 0, 60, 640, 480 } },
        { "square pixels", 640, 400, DisplayShape::Square, false, { 0, 0, 640, 400 } },
        { "square pixels in a window of another shape", 700, 500, DisplayShape::Square, false, { 0, 31, 700, 438 } },
        { "the text screen fills the same area", 640, 480, DisplayShape::FourThree, true, { 0, 0, 640, 480 } },
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenFixture f;
        if (c.text)
            fill_text(f.screen);
        else
            draw_pattern(f.screen);
        const Frame frame = frame_of(f.screen, cp866_font());
        WindowSession session(WindowSize { c.width, c.height }, c.shape);
        WindowRenderer renderer(session, c.shape);
        WindowPixels shown;
        renderer.draw(frame.dots, true, &shown);
        ASSERT_EQ(shown.width, c.width);
        ASSERT_EQ(shown.height, c.height);
        expect_shown(shown, frame.dots, c.rect);
    }
}

TEST_P(RendererTest, WholeScalingShowsTheLargestWholeMultipleWithABlackBorder)
{
    struct ModeCase {
        const char* what;
        int width;
        int height;
        DisplayShape shape;
        ScaleMode mode;
        bool text;
        Rect rect;
    };
    // A whole multiple counts in steps of 320x240 for 4:3 and 320x200 for square pixels. 1000x500
    // holds 240 rows twice but not three times, so the picture is 640x480 at (1000 - 640) / 2 =
    // 180 and (500 - 480) / 2 = 10. 300x200 is narrower than 320, so the sharp rectangle is used:
    // 200 * 4 / 3 rounds to 267 columns, with 16 left of them.
    const ModeCase cases[] = {
        { "sharp fills the window", 1000, 750, DisplayShape::FourThree, ScaleMode::Sharp, false, { 0, 0, 1000, 750 } },
        { "whole: three times", 1000, 750, DisplayShape::FourThree, ScaleMode::Whole, false, { 20, 15, 960, 720 } },
        { "whole: the window's height decides", 1000, 500, DisplayShape::FourThree, ScaleMode::Whole, false,
            { 180, 10, 640, 480 } },
        { "whole: square pixels", 1000, 750, DisplayShape::Square, ScaleMode::Whole, false, { 20, 75, 960, 600 } },
        { "whole: the text screen takes the same area", 800, 600, DisplayShape::FourThree, ScaleMode::Whole, true,
            { 80, 60, 640, 480 } },
        { "whole: not even once, so sharp", 300, 200, DisplayShape::FourThree, ScaleMode::Whole, false,
            { 16, 0, 267, 200 } },
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenFixture f;
        if (c.text)
            fill_text(f.screen);
        else
            draw_pattern(f.screen);
        const Frame frame = frame_of(f.screen, cp866_font());
        WindowSession session(WindowSize { c.width, c.height }, c.shape);
        WindowRenderer renderer(session, c.shape, false, c.mode);
        if (!stretches_as_it_should(renderer))
            return;
        // The rectangle is checked before anything is drawn, so it has to be right from the
        // constructor on.
        EXPECT_EQ(renderer.shown_rect(), c.rect);
        WindowPixels shown;
        renderer.draw(frame.dots, true, &shown);
        ASSERT_EQ(shown.width, c.width);
        ASSERT_EQ(shown.height, c.height);
        // A picture made smaller than its dots shows no dot as it is.
        if (c.rect.width >= screen_width)
            expect_shown(shown, frame.dots, c.rect);
    }
}

TEST_P(RendererTest, ThePictureFollowsTheWindowWhenItIsResized)
{
    ScreenFixture f;
    draw_pattern(f.screen);
    const Frame frame = frame_of(f.screen, cp866_font());
    WindowSession session(WindowSize { 640, 480 }, DisplayShape::FourThree);
    WindowRenderer renderer(session, DisplayShape::FourThree);
    // This draw gives the renderer a picture at the old size, so that the next one has to notice
    // the change by itself; no events are pumped in between.
    renderer.draw(frame.dots, true);
    SDL_SetWindowSize(session.window(), 1000, 600);
    WindowPixels shown;
    renderer.draw(frame.dots, true, &shown);
    ASSERT_EQ(shown.width, 1000);
    // 600 rows at 4:3 make 800 columns, which leaves (1000 - 800) / 2 = 100 on the left.
    expect_shown(shown, frame.dots, Rect { 100, 0, 800, 600 });
}

TEST_P(RendererTest, AChangeDrawnOnTopOfTheLastPictureLooksAsIfDrawnAnew)
{
    ScreenFixture f;
    draw_pattern(f.screen);
    FrameBuilder frames(cp866_font());
    // 320 dots across 800 pixels are 2.5 pixels a dot, so every second edge between dots falls
    // inside a pixel and is blended.
    WindowSession session(WindowSize { 800, 600 }, DisplayShape::FourThree);
    WindowRenderer renderer(session, DisplayShape::FourThree);
    renderer.draw(frames.update(f.screen).dots, true);
    for (int y = 50; y < 90; ++y)
        for (int x = 100; x < 180; ++x)
            f.screen.plot_pixel(x, y, 0);
    const Frame& changed = frames.update(f.screen);
    WindowPixels shown;
    // With false the picture is drawn over the last one, so the box must appear and the rest must
    // stay as the first draw left it.
    renderer.draw(changed.dots, false, &shown);
    expect_shown(shown, changed.dots, Rect { 0, 0, 800, 600 });
}

// The renderer blends the edges of the dots itself, in one step where the
// processor rounds across and then down: at most this far apart in a
// channel (Mesa's OpenGL in software gives the same values; a graphics
// processor's filter may round a step differently).
constexpr int tolerance = 1;

// The largest difference of a channel between the window inside rect and the
// processor's stretch of picture to rect's size; -1 when a pixel outside
// rect is not black.
int largest_difference(const WindowPixels& shown, const Picture& picture, Rect rect)
{
    // The reference is stretched afresh on each call, so it carries nothing over from an earlier
    // picture.
    SharpStretch stretch;
    stretch.update(picture, rect.width, rect.height);
    int largest = 0;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            const Rgb at = pixel_at(shown, x, y);
            if (x < rect.x || x >= rect.x + rect.width || y < rect.y || y >= rect.y + rect.height) {
                // Returning -1 at once keeps a stray pixel in the bars apart from any real
                // difference. Callers must check for at least 0 as well, since -1 would pass the
                // upper limit.
                if (at != Rgb {})
                    return -1;
                continue;
            }
            // The reference holds only the rectangle, so its offset is taken off first. With a
            // rectangle 800 wide at 100,0, window pixel 105,2 is entry 2 * 800 + 5 = 1605.
            const std::uint32_t want
                = stretch.pixels()[static_cast<std::size_t>((y - rect.y) * rect.width + x - rect.x)];
            // The channels are widened to int before subtracting, so a difference may be negative
            // without wrapping: 0x7F against 0x80 gives -1 and counts as 1.
            for (const auto& [got, shift] : { std::pair { at.r, 16 }, std::pair { at.g, 8 }, std::pair { at.b, 0 } })
                largest = std::max(largest, std::abs(int { got } - static_cast<int>((want >> shift) & 0xFF)));
        }
    }
    return largest;
}

TEST_P(RendererTest, TheRenderersStretchShowsWhatTheProcessorsDoes)
{
    struct Size {
        int width;
        int height;
        bool text;
    };
    // The sizes include uneven scales, bars and a picture smaller than its dots. 331x251 is
    // limited by its width, giving 248 rows; 1920x1080 is limited by its height, giving 1440
    // columns.
    const Size sizes[] = { { 640, 480, false }, { 1000, 750, false }, { 1280, 1024, false }, { 331, 251, false },
        { 200, 150, false }, { 800, 600, true }, { 1920, 1080, true } };
    for (const Size size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << (size.text ? " text" : ""));
        ScreenFixture f;
        if (size.text)
            fill_text(f.screen);
        else
            draw_pattern(f.screen);
        FrameBuilder frames(cp866_font());
        WindowSession session(WindowSize { size.width, size.height }, DisplayShape::FourThree);
        WindowRenderer renderer(session, DisplayShape::FourThree);
        if (!stretches_as_it_should(renderer))
            return;
        WindowPixels shown;
        renderer.draw(frames.update(f.screen).dots, true, &shown);
        const Rect rect = renderer.shown_rect();
        // Nothing was plotted since the draw, so this update must give the same picture that was
        // drawn.
        const int first = largest_difference(shown, frames.update(f.screen).dots, rect);
        EXPECT_GE(first, 0);
        EXPECT_LE(first, tolerance);
        // A band of changed rows, drawn on what was there.
        if (size.text)
            f.screen.set_cell(7, 9, TextCell { 0xDB, 0 });
        else
            for (int y = 61; y < 97; ++y)
                for (int x = 33; x < 201; ++x)
                    f.screen.plot_pixel(x, y, static_cast<ColourIndex>(x % 4));
        const Frame& changed = frames.update(f.screen);
        renderer.draw(changed.dots, false, &shown);
        const int after = largest_difference(shown, changed.dots, rect);
        EXPECT_GE(after, 0);
        EXPECT_LE(after, tolerance);
    }
}

TEST_P(RendererTest, ThePictureComesBackWholeAfterThePictureTubesLook)
{
    ScreenFixture f;
    draw_pattern(f.screen);
    FrameBuilder frames(cp866_font());
    WindowSession session(WindowSize { 960, 720 }, DisplayShape::FourThree);
    WindowRenderer renderer(session, DisplayShape::FourThree);
    if (!stretches_as_it_should(renderer))
        return;
    renderer.draw(frames.update(f.screen).dots, true);
    renderer.set_crt(true);
    EXPECT_FALSE(renderer.stretches_on_renderer()); // the look is the processor's
    // The screen changes while the look is on, so the box has never been through the sharp stretch
    // when the look goes off.
    for (int y = 20; y < 120; ++y)
        for (int x = 10; x < 300; ++x)
            f.screen.plot_pixel(x, y, 0);
    renderer.draw(frames.update(f.screen).dots, false);
    renderer.set_crt(false);
    WindowPixels shown;
    const Frame& last = frames.update(f.screen);
    // The caller asks for no full redraw and the screen has not changed since the last draw. The
    // renderer itself must replace the whole picture after set_crt, or pixels of the look would
    // stay.
    renderer.draw(last.dots, false, &shown);
    const int difference = largest_difference(shown, last.dots, renderer.shown_rect());
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, tolerance);
}

// A surface's pixels as ARGB8888, row by row.
std::vector<std::uint32_t> surface_argb(const SDL_Surface& surface)
{
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(surface.w) * static_cast<std::size_t>(surface.h));
    // The pitch skips the spare bytes at the end of each row, so only the surface's visible pixels
    // are compared.
    SDL_ConvertPixels(surface.w, surface.h, surface.format->format, surface.pixels, surface.pitch,
        SDL_PIXELFORMAT_ARGB8888, argb.data(), surface.w * 4);
    return argb;
}

// The copy puts the same pixels where SDL's blit would, in the window's own
// formats (copied row by row) and in others (blitted), clipped at every
// edge, into rows longer than the surface is wide.
TEST(CopyToSurfaceTest, PutsWhatTheBlitPutsInEveryFormat)
{
    constexpr int width = 23;
    constexpr int height = 17;
    std::vector<std::uint32_t> pixels(width * height);
    // The multiplier is odd, so the 391 pixels all have different colours and a copy shifted by a
    // row or column cannot match by chance.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000U | static_cast<std::uint32_t>(i * 0x9E3779U & 0xFFFFFFU);
    struct AreaCase {
        const char* what;
        Rect from;
        int x;
        int y;
    };
    // Clipping is needed on both sides. The part at -6,-4 starts at 8,5 in the picture instead of
    // 2,1 and shows 9x8 pixels; the one from 19,14 has only 4x3 pixels left in the picture.
    const AreaCase areas[] = {
        { "the whole picture inside", { 0, 0, width, height }, 4, 3 },
        { "a part inside", { 5, 2, 7, 9 }, 9, 1 },
        { "past the right and lower edges", { 3, 4, 20, 13 }, 18, 11 },
        { "before the left and upper edges", { 2, 1, 15, 12 }, -6, -4 },
        { "beyond the picture", { 19, 14, 10, 10 }, 0, 0 },
        { "wholly outside", { 0, 0, 5, 5 }, 40, 2 },
        { "nothing", { 3, 3, 0, 4 }, 2, 2 },
    };
    for (const std::uint32_t format : { SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888,
             SDL_PIXELFORMAT_RGBA8888, SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGB24 }) {
        for (const AreaCase& c : areas) {
            SCOPED_TRACE(std::string(SDL_GetPixelFormatName(format)) + ", " + c.what);
            constexpr int surface_width = 30;
            constexpr int surface_height = 20;
            // Rows are 132 bytes apart, while 30 pixels of four bytes take 120; a copy that steps
            // by the width would slant.
            constexpr int pitch = (surface_width + 3) * 4;
            // Both buffers start with the same filling, so a pixel written by only one of the two
            // ways shows up, also where nothing should be written.
            std::vector<std::uint8_t> copied(pitch * surface_height, 0x5A);
            std::vector<std::uint8_t> blitted(copied);
            // The surface borrows the vector's memory: SDL_FreeSurface frees the surface but not
            // the pixels, and the vectors are declared first, so they outlive it.
            const auto surface = [&](std::vector<std::uint8_t>& bytes) {
                return std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>(
                    SDL_CreateRGBSurfaceWithFormatFrom(bytes.data(), surface_width, surface_height, 32, pitch, format),
                    SDL_FreeSurface);
            };
            const auto copy = surface(copied);
            const auto blit = surface(blitted);
            const auto picture = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>(
                SDL_CreateRGBSurfaceWithFormatFrom(
                    pixels.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888),
                SDL_FreeSurface);
            ASSERT_TRUE(copy && blit && picture) << SDL_GetError();
            // SDL gives a surface with an alpha channel blending by default; without it the blit
            // is a plain copy.
            SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_NONE);
            copy_to_surface(pixels.data(), width, height, c.from, *copy, c.x, c.y);
            SDL_Rect from { c.from.x, c.from.y, c.from.width, c.from.height };
            // SDL writes the clipped rectangle back into target, so it is made anew for each case.
            SDL_Rect target { c.x, c.y, c.from.width, c.from.height };
            if (c.from.width > 0)
                SDL_BlitSurface(picture.get(), &from, blit.get(), &target);
            EXPECT_EQ(surface_argb(*copy), surface_argb(*blit));
        }
    }
}

// The values are passed to SetUp through GetParam, and drawing_name turns them into test names.
INSTANTIATE_TEST_SUITE_P(
    Drawing, RendererTest, ::testing::Values(Drawing::Surface, Drawing::Renderer, Drawing::OpenGl), drawing_name);

} // namespace
} // namespace ormit::platform
