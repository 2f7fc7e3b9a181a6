// The window's drawing under SDL's dummy video driver, read back from the
// window: the picture at the display's shape between black bars, at any size.

#include "platform/window/renderer.hpp"

#include "fixture.hpp"
#include "platform/font.hpp"

#include <gtest/gtest.h>

namespace ormit::platform {
namespace {

using namespace window_testing;

// A type of its own gives these tests their own suite name, to which the instantiation at the end
// is tied.
class RendererTest : public DrawingTest {};

// One window to open and the area in it that the picture must fill; text chooses between the text
// screen and the four-colour pattern.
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
    // The rectangles follow from the shape. 4:3 at height 480 is 640 wide, so a window of 800 has
    // 160 to spare, 80 on each side. Square pixels give 640:400, so a width of 700 needs 437.5
    // rows, rounded to 438, and the 62 left over make bars of 31.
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
        // Declared after the session it draws through, so it is destroyed before it.
        WindowRenderer renderer(session, c.shape);
        WindowPixels shown;
        renderer.draw(frame.dots, true, &shown);
        ASSERT_EQ(shown.width, c.width);
        ASSERT_EQ(shown.height, c.height);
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
    // This first drawing matters: it leaves the renderer with whatever it keeps for 640x480, which
    // the second must not go on using. At 1000x600 the picture is 600 * 4 / 3 = 800 wide with bars
    // of 100.
    renderer.draw(frame.dots, true);
    SDL_SetWindowSize(session.window(), 1000, 600);
    WindowPixels shown;
    renderer.draw(frame.dots, true, &shown);
    ASSERT_EQ(shown.width, 1000);
    expect_shown(shown, frame.dots, Rect { 100, 0, 800, 600 });
}

TEST_P(RendererTest, AChangeDrawnOnTopOfTheLastPictureLooksAsIfDrawnAnew)
{
    ScreenFixture f;
    draw_pattern(f.screen);
    FrameBuilder frames(cp866_font());
    WindowSession session(WindowSize { 800, 600 }, DisplayShape::FourThree);
    WindowRenderer renderer(session, DisplayShape::FourThree);
    renderer.draw(frames.update(f.screen).dots, true);
    // The pattern uses colours 1 to 3 only, so painting this box of 80 x 40 dots in colour 0
    // changes every dot in it.
    for (int y = 50; y < 90; ++y)
        for (int x = 100; x < 180; ++x)
            f.screen.plot_pixel(x, y, 0);
    const Frame& changed = frames.update(f.screen);
    WindowPixels shown;
    // With false the drawing builds on the one before it. The check covers the whole window, so it
    // finds both a box not redrawn and surroundings not kept.
    renderer.draw(changed.dots, false, &shown);
    expect_shown(shown, changed.dots, Rect { 0, 0, 800, 600 });
}

// Bool() gives false and true, so each test runs once as Surface and once as Renderer.
INSTANTIATE_TEST_SUITE_P(Drawing, RendererTest, ::testing::Bool(), drawing_name);

} // namespace
} // namespace ormit::platform
