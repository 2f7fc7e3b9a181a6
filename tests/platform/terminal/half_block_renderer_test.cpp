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
        graphics_cells(frame, cp866_font(), picture_layout(size.columns, size.rows), grid);
    else
        text_cells(frame, grid);
    return grid;
}

// Draws what a Screen shows, frame after frame, on a model terminal.
struct RendererRun {
    RendererRun(ColourDepth depth, const Palette& palette, TerminalSize at, bool text_colours = true)
        : renderer(depth, text_colours)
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
        for (const ColourDepth depth : { ColourDepth::TrueColour, ColourDepth::Palette256, ColourDepth::Colours16 }) {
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

TEST(HalfBlockRendererTest, TheTextOnAScaledDownPictureReadsAsCharacters)
{
    RendererRun run(ColourDepth::TrueColour, adapter_palette, TerminalSize { 80, 24 });
    Screen& screen = run.f.screen;
    screen.set_screen_mode(1, 0);
    screen.set_colours(0, 0, {});
    screen.set_text_colour(2);
    // A box drawn in a colour that is no text, the prompt below it.
    screen.fill_rect(0, 40, 319, 70, 1);
    const std::string prompt = "Return or No? ";
    for (std::size_t i = 0; i < prompt.size(); ++i)
        screen.draw_glyph(10, static_cast<int>(4 + i), static_cast<std::uint8_t>(prompt[i]));
    run.present(true);
    run.expect_shown("the prompt");
    // 40 columns scaled to 64 from column 8, 200 rows to 24: character row
    // 10 (dots 72..79) shows in grid row 9 (of 0..23), the run from the
    // place of column 4's middle.
    const int start = 8 + (3 * 8 + 4) * 64 / 320;
    EXPECT_EQ(run.terminal.row_text(9), std::string(static_cast<std::size_t>(start), ' ') + "Return or No?");
    const Cell letter = run.terminal.cell(9, start);
    const Frame& frame = run.builder.frame();
    EXPECT_EQ(letter.foreground, frame.colour_numbers[2]);
    EXPECT_EQ(letter.background, frame.colour_numbers[0]);
    // Row 8 shows the box over dots 70..75, of which 72..75 are the text's.
    for (int column = 0; column < 80; ++column) {
        const Cell cell = run.terminal.cell(8, column);
        EXPECT_TRUE(cell.background != frame.colour_numbers[2] && cell.foreground != frame.colour_numbers[2])
            << "the row above shows none of the text's pixels, column " << column;
    }

    // The line editor's cursor, an inverted cell, stands right after the
    // text as drawn (the model terminal reads the full block as '?'), in
    // its colour; not where its pixels would scale to.
    const auto cursor_shown = [&](int after) {
        const std::string row = run.terminal.row_text(9);
        const int column = start + after;
        return row.size() == static_cast<std::size_t>(column + 1) && row.back() == '?'
            && run.terminal.cell(9, column).glyph == U'\u2588'
            && run.terminal.cell(9, column).foreground == run.builder.frame().colour_numbers[3];
    };
    screen.invert_cell(10, 18);
    run.present();
    run.expect_shown("the cursor");
    EXPECT_TRUE(cursor_shown(14)) << run.terminal.row_text(9);

    // Typing: only the changed rows are written, the text still reads.
    screen.invert_cell(10, 18);
    screen.draw_glyph(10, 18, 'N');
    screen.invert_cell(10, 19);
    const std::string update = run.present();
    run.expect_shown("a letter typed");
    EXPECT_NE(run.terminal.row_text(9).find("Return or No? N"), std::string::npos);
    EXPECT_TRUE(cursor_shown(15)) << run.terminal.row_text(9);
    EXPECT_LT(update.size(), 200U);

    // A box over the lower half of the R makes it picture: the row above,
    // whose dots did not change, shows the R's upper half again.
    screen.fill_rect(24, 76, 31, 79, 1);
    run.present();
    run.expect_shown("a letter half covered");

    // At full size every pixel shows: the text is pixels.
    RendererRun full(ColourDepth::TrueColour, adapter_palette, TerminalSize { 320, 100 });
    full.f.screen.set_screen_mode(1, 0);
    full.f.screen.draw_glyph(10, 4, 'R');
    full.present(true);
    full.expect_shown("full size");
    EXPECT_EQ(full.terminal.row_text(36).find('R'), std::string::npos);
}

TEST(HalfBlockRendererTest, ChangesOfAFewDotsRedrawTheCellsThatShowThem)
{
    // Single dots at the edges of the cells' boxes, a narrow band, and a
    // run of characters whose first column moves, drawn frame after frame
    // and with frames not drawn between, at sizes that scale the picture
    // down, show every pixel and stretch its rows.
    for (const TerminalSize size :
        { TerminalSize { 80, 24 }, TerminalSize { 57, 19 }, TerminalSize { 100, 40 }, TerminalSize { 320, 120 } }) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        RendererRun run(ColourDepth::TrueColour, adapter_palette, size);
        Screen& screen = run.f.screen;
        screen.set_screen_mode(1, 0);
        screen.set_colours(0, 0, {});
        screen.set_text_colour(3);
        screen.fill_rect(0, 100, 319, 140, 1);
        run.present(true);
        for (int step = 0; step < 12; ++step) {
            // Every third step a frame that changed nothing comes first.
            if (step % 3 == 0)
                run.builder.update(screen);
            const int x = step * 29 % 320;
            screen.plot_pixel(x, 3 * step + 5, static_cast<ColourIndex>(2 + step % 2));
            // Every other step a frame comes between that is never drawn.
            if (step % 2 == 1) {
                run.builder.update(screen);
                screen.plot_pixel(x / 2, 190 - step, 1);
            }
            screen.plot_pixel(319 - x, 120, 0);
            screen.fill_rect(x, 60, std::min(x + 5, 319), 61, 2);
            const std::string text = "Ticker";
            for (int column = 1; column <= 40; ++column)
                screen.draw_glyph(22, column, ' ');
            for (std::size_t i = 0; i < text.size(); ++i)
                screen.draw_glyph(22, 1 + step * 3 + static_cast<int>(i), static_cast<std::uint8_t>(text[i]));
            run.present();
            run.expect_shown("step " + std::to_string(step));
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(HalfBlockRendererTest, TooSmallATerminalSaysHowLargeItMustBeUntilItGrows)
{
    RendererRun run(ColourDepth::TrueColour, adapter_palette, TerminalSize { 39, 9 });
    run.f.screen.set_cell(10, 4, TextCell { 'D', 7 });
    run.present();
    // The model terminal reads the multiplication sign as '?'.
    EXPECT_EQ(run.terminal.row_text(4), "      40 ? 10 needed, 39 ? 9 here");
    for (const int row : { 0, 3, 5, 8 })
        EXPECT_EQ(run.terminal.row_text(row), "");
    EXPECT_EQ(run.present(), "") << "said once";

    RendererRun narrow(ColourDepth::TrueColour, adapter_palette, TerminalSize { 20, 30 });
    narrow.f.screen.set_screen_mode(1, 0);
    narrow.present(true);
    EXPECT_EQ(narrow.terminal.row_text(14), "  40 ? 10 needed,");
    EXPECT_EQ(narrow.terminal.row_text(15), "    20 ? 30 here");

    // Large enough again: the frame shows.
    RendererRun grown(ColourDepth::TrueColour, adapter_palette, TerminalSize { 40, 10 });
    grown.f.screen.set_cell(10, 4, TextCell { 'D', 7 });
    grown.present();
    grown.expect_shown("grown");
}

TEST(HalfBlockRendererTest, WithoutColoursTheTextScreenIsInTheTerminalsOwn)
{
    RendererRun run(ColourDepth::TrueColour, adapter_palette, TerminalSize { 80, 25 }, false);
    run.f.screen.set_cell(3, 5, TextCell { 'H', 0x1E });
    const std::string out = run.present();
    EXPECT_EQ(out.find("\x1b[38"), std::string::npos) << "no colour named";
    EXPECT_EQ(out.find("\x1b[48"), std::string::npos);
    EXPECT_EQ(run.terminal.row_text(2), "    H");
}

} // namespace
} // namespace ormit::platform::terminal
