#pragma once
// What the window's tests share: a Screen of their own to draw on, pictures
// that show faults of the stretch, and a check of a window's pixels against
// the dots it is to show.

#include "platform/frame.hpp"
#include "platform/headless/headless.hpp"
#include "platform/host.hpp"
#include "platform/window/renderer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ormit::platform::window_testing {

// A Screen on a machine that shows nothing.
struct ScreenFixture {
    HeadlessFrontend frontend;
    Host host { frontend, PaceSettings { Pacing::Unlimited, 1.0, {} } };
    Screen screen { host };
};

// A four-colour picture with no black in it, in blocks whose edges the
// smooth stretch blends.
inline void draw_pattern(Screen& screen)
{
    screen.set_screen_mode(1, 0);
    screen.set_colours(0, 0, {});
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            screen.plot_pixel(x, y, static_cast<ColourIndex>(1 + (x / 8 + y / 5) % 3));
}

// An 80-column text screen of full blocks in changing colours.
inline void fill_text(Screen& screen)
{
    for (int row = 1; row <= text_rows; ++row)
        for (int column = 1; column <= 80; ++column)
            screen.set_cell(row, column, TextCell { 0xDB, static_cast<std::uint8_t>(1 + (row + column) % 15) });
}

inline Rgb pixel_at(const WindowPixels& shown, int x, int y)
{
    return shown.pixels[static_cast<std::size_t>(y * shown.width + x)];
}

// Black outside rect; inside, the centre of each dot's area shows the dot's colour.
inline void expect_shown(const WindowPixels& shown, const Picture& picture, Rect rect)
{
    constexpr Rgb black { 0, 0, 0 };
    int bar_pixels_lit = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            if ((x < rect.x || x >= rect.x + rect.width || y < rect.y || y >= rect.y + rect.height)
                && pixel_at(shown, x, y) != black)
                ++bar_pixels_lit;
    EXPECT_EQ(bar_pixels_lit, 0);
    int wrong = 0;
    for (int dy = 0; dy < picture.height; ++dy) {
        for (int dx = 0; dx < picture.width; ++dx) {
            const int x = rect.x + (2 * dx + 1) * rect.width / (2 * picture.width);
            const int y = rect.y + (2 * dy + 1) * rect.height / (2 * picture.height);
            if (pixel_at(shown, x, y) != picture.palette[picture.at(dx, dy)] && wrong++ < 5)
                ADD_FAILURE() << "dot " << dx << "," << dy << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// SDL's dummy video driver: no desktop is needed. Drawing is checked both
// ways: into the window's own surface (what the back end does without a
// graphics processor) and through SDL's renderer.
class DrawingTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (GetParam())
            ::setenv("SDL_RENDER_DRIVER", "software", 1);
        else
            ::unsetenv("SDL_RENDER_DRIVER");
    }
    void TearDown() override { ::unsetenv("SDL_RENDER_DRIVER"); }
};

inline std::string drawing_name(const ::testing::TestParamInfo<bool>& drawing)
{
    return drawing.param ? "Renderer" : "Surface";
}

} // namespace ormit::platform::window_testing
