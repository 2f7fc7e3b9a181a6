#include "platform/terminal/half_block_renderer.hpp"

#include "platform/font.hpp"
#include "platform/terminal/model_terminal.hpp"
#include "platform/terminal/screen_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ormit::platform::terminal {
namespace {

// The cells of a frame made afresh, as a full redraw would make them.
CellGrid cells_of(const Frame& frame, TerminalSize size)
{
    CellGrid grid(size.columns, size.rows);
    if (frame.graphics)
        picture_cells(colour_picture_of(frame), picture_layout(size.columns, size.rows),
            static_cast<CellColour>(frame.colour_numbers[0]), grid);
    else
        text_cells(frame, grid);
    return grid;
}

// Draws what a Screen shows, frame after frame, on a model terminal.
struct RendererRun {
    RendererRun(ColourDepth depth, const Palette& palette, TerminalSize at)
        : renderer(depth)
        , builder(cp866_font(), palette)
        , size(at)
        , terminal(at.columns, at.rows, depth, palette)
    {
    }

    // Presents the screen as it stands; returns the bytes written.
    std::string present(bool anew = false)
    {
        const Frame& frame = builder.update(f.screen);
        std::string out;
        renderer.draw(frame, size, anew, out);
        terminal.play(out);
        return out;
    }
    void expect_shown(const std::string& what) const { terminal.expect_shows(cells_of(builder.frame(), size), what); }

    ScreenFixture f;
    HalfBlockRenderer renderer;
    FrameBuilder builder;
    TerminalSize size;
    ModelTerminal terminal;
};

TEST(HalfBlockRendererTest, EveryFrameShowsExactlyWhatTheScreenDoes)
{
    // The palette comes from the frame: the adapter's, and one with every
    // colour changed, in both colour depths and at a size that scales the
    // picture down and one that shows every pixel.
    Palette other = adapter_palette;
    for (Rgb& rgb : other)
        rgb = Rgb { static_cast<std::uint8_t>(255 - rgb.r), rgb.b, static_cast<std::uint8_t>(rgb.g / 2 + 1) };
    for (const Palette& palette : { adapter_palette, other }) {
        for (const ColourDepth depth : { ColourDepth::TrueColour, ColourDepth::Palette256 }) {
            for (const TerminalSize size : { TerminalSize { 100, 40 }, TerminalSize { 320, 100 } }) {
                SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
                RendererRun run(depth, palette, size);
                Screen& screen = run.f.screen;
                screen.set_cell(3, 5, TextCell { 'H', 0x1E });
                screen.set_text_cursor(TextCursor { 3, 6 });
                screen.set_display_cursor_visible(true);
                run.present();
                run.expect_shown("text");

                screen.set_screen_mode(1, 0);
                screen.set_colours(0, 0, {});
                run.present(true);
                for (int x = 0; x < 320; ++x)
                    screen.plot_pixel(x, 50 + x / 4, static_cast<ColourIndex>(1 + x % 3));
                run.present();
                run.expect_shown("a line drawn");

                // A frame the renderer never sees: its changes must still show.
                for (int y = 0; y < 200; y += 3)
                    screen.plot_pixel(160, y, 2);
                run.builder.update(screen);
                for (int x = 0; x < 320; x += 7)
                    screen.plot_pixel(x, 120, 3);
                run.present();
                run.expect_shown("after a frame not drawn");

                EXPECT_EQ(run.present(), "") << "the same screen again writes nothing";
                screen.set_colours(1, 1, {});
                run.present();
                run.expect_shown("other colours");
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
}

} // namespace
} // namespace ormit::platform::terminal
