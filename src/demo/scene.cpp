// The still picture: a fixed sequence of drawing calls in exactly this order,
// since later calls depend on the pixels and the GraphicsCursor left by
// earlier ones. The three captured blocks are what the frame loop moves.

#include "demo/counted_loop.hpp"
#include "demo/demo.hpp"
#include "draw/draw_string.hpp"
#include "draw/ellipse.hpp"
#include "draw/fill.hpp"
#include "draw/line.hpp"
#include "screen/console.hpp"
#include "screen/text.hpp"

#include <array>

namespace ormit::demo {

namespace {

struct Arc {
    Statement statement;
    PointArg centre;
    SingleReal radius;
    OptionalInt colour;
    SingleReal start;
    SingleReal end;
    OptionalReal aspect;
};

// The small figure, drawn arc by arc; it closes into an outline inside
// (80,1)-(130,22).
const std::array<Arc, 9> figure_arcs { {
    { Statement::Arc1, at(100, 10), 6, 3, 1.0F, 4.1F, {} },
    { Statement::Arc2, at(107, 10), 7, 3, 1.0F, 2.1F, {} },
    { Statement::Arc3, at(104, 15), 6, 3, 3.0F, 4.3F, {} },
    { Statement::Arc4, at(114, 10), 7, 3, 1.0F, 2.1F, {} },
    { Statement::Arc5, at(114, 12), 8, 3, 0.0F, 1.1F, {} },
    { Statement::Arc6, at(114, 13), 8, 3, 4.6F, 0.0F, {} },
    { Statement::Arc7, at(107, 15), 8, 3, 3.7F, 5.7F, {} },
    { Statement::Arc8, at(100, 17), 4, 3, 2.7F, 4.7F, {} },
    { Statement::Arc9, at(94, 13), 4, {}, 3.0F, 3.7F, 2.7F },
} };

constexpr const char* frame_string = "c2br74bu10nu66br1nu66nl34u66l34run";
constexpr const char* dots_text = "...........";

} // namespace

void Demo::draw_scene()
{
    Screen& s = m_screen;
    statement(Statement::SetMode, [&] { s.set_screen_mode(1, 0); });
    statement(Statement::SetColours, [&] { s.set_colours(0, 0, {}); });
    statement(Statement::KeyLineOff, [&] { s.key_line_off(); });
    statement(Statement::ClearPicture, [&] { s.clear_screen(); });
    statement(Statement::CaptureBlank, [&] { get_block(s, 1, 1, 45, 30, m_blank_block); });

    // The striped disc: five ellipses of equal width, each painted inside,
    // 1 and 3 in turn from the outside in.
    constexpr SingleReal disc_bound = 1.0F;
    constexpr SingleReal disc_stride = -1.0F;
    statement(Statement::DiscLoop, [&] { m_disc_step = 5.0F; });
    while (!counted_loop_done(m_disc_step, disc_bound, disc_stride)) {
        statement(Statement::DiscEllipse, [&] {
            const auto aspect = static_cast<SingleReal>(0.1 * static_cast<double>(m_disc_step));
            draw_circle(s, at(130, 83), 80, 2, {}, {}, aspect);
        });
        const SingleReal half = m_disc_step / 2.0F;
        const auto t = static_cast<SingleReal>(static_cast<double>(half) - integer_part(half));
        statement(Statement::DiscOddTest, [&] {
            if (t > 0.0F)
                flood_fill(s, at(130, 80), 1, 2);
        });
        statement(Statement::DiscEvenTest, [&] {
            if (t < 0.01F)
                flood_fill(s, at(130, 80), 3, 2);
        });
        statement(Statement::DiscNext, [&] { m_disc_step = counted_loop_next(m_disc_step, disc_stride); });
    }
    statement(Statement::Stand, [&] { draw_line(s, at(124, 120), at(138, 126), 2, {}, LineKind::FilledBox); });

    // The frame right of the disc, drawn from where the stand left the pen.
    statement(Statement::FrameString, [&] { run_draw_string(s, frame_string); });
    statement(Statement::FramePaint, [&] { flood_fill(s, at(192, 54), 3, 2); });

    statement(Statement::LocateDots, [&] { locate(s, 11, 14); });
    statement(Statement::PrintDots, [&] {
        print_text(s, dots_text);
        new_line(s);
    });

    for (const Arc& arc : figure_arcs) {
        statement(
            arc.statement, [&] { draw_circle(s, arc.centre, arc.radius, arc.colour, arc.start, arc.end, arc.aspect); });
    }
    statement(Statement::FigurePaint, [&] { flood_fill(s, at(100, 10), 3, 3); });
    statement(Statement::CaptureLogo, [&] { get_block(s, 80, 1, 130, 22, m_logo_block); });
    statement(Statement::EraseLogo, [&] { put_block(s, 80, 1, m_blank_block, PutAction::Replace); });

    // Ground and hill.
    statement(Statement::GroundLine, [&] { draw_line(s, at(0, 190), at(320, 190), 1); });
    statement(Statement::GroundPaint, [&] { flood_fill(s, at(22, 192), 1, 1); });
    statement(Statement::HillLine1, [&] { draw_line(s, at(0, 190), at(27, 158), 1); });
    statement(Statement::HillLine2, [&] { draw_line(s, at(56, 191), at(35, 151), 1); });
    statement(Statement::HillLine3, [&] { draw_line(s, at(29, 162), at(27, 158), 1); });
    statement(Statement::HillLine4, [&] { draw_line(s, at(29, 162), at(35, 151), 1); });
    statement(Statement::HillPaint, [&] { flood_fill(s, at(15, 182), 1, 1); });
    statement(Statement::CaptureHill, [&] { get_block(s, 0, 191, 56, 150, m_hill_block); });
}

} // namespace ormit::demo
