// The still picture: a fixed sequence of drawing calls in exactly this order,
// since later calls depend on the pixels and the GraphicsCursor left by
// earlier ones.

#include "demo/demo.hpp"

namespace ormit::demo {

void Demo::draw_scene()
{
    statement(Statement::SetMode, [&] { m_screen.set_screen_mode(1, 0); });
    statement(Statement::SetColours, [&] { m_screen.set_colours(0, 0, {}); });
    statement(Statement::KeyLineOff, [&] { m_screen.key_line_off(); });
    statement(Statement::ClearPicture, [&] { m_screen.clear_screen(); });
}

void Demo::run_frames() { }

bool Demo::ticker_step() { return true; }

} // namespace ormit::demo
