// The frame loop: every frame the blank block, the hill and later the two
// logos are put one pixel further right, and a window of 14 bytes of the
// ticker text is printed one byte further on. The ticker step extends the
// text when the window has run past its end and starts the demonstration
// over once the text is longer than 210 bytes. Nothing reads a clock: each
// frame waits 300 passes of an empty counted loop.

#include "demo/counted_loop.hpp"
#include "demo/demo.hpp"
#include "demo/texts.hpp"
#include "screen/console.hpp"
#include "screen/numbers.hpp"
#include "screen/text.hpp"

namespace ormit::demo {

namespace {
constexpr SingleReal frame_bound = 380.0F;
constexpr SingleReal pause_bound = 300.0F;
constexpr std::int16_t window_length = 14;
constexpr std::int16_t ticker_limit = 210;
// The hill block is 57 pixels wide: at x = 264 it would reach past x 319.
constexpr SingleReal last_hill_x = 319.0F - 56.0F;
} // namespace

void Demo::run_frames()
{
    Screen& s = m_screen;
    statement(Statement::FrameLoop, [&] { m_frame = 1.0F; });
    while (!counted_loop_done(m_frame, frame_bound, 1.0F)) {
        // A text of 226 bytes or more would run the frames on until the hill
        // no longer fits; the demonstration starts over instead.
        bool start_over = false;
        statement(Statement::HillFitTest, [&] { start_over = m_frame > last_hill_x; });
        if (start_over)
            return;
        statement(Statement::TickerStep, [&] { start_over = ticker_step(); });
        if (start_over)
            return;
        statement(Statement::PutBlank, [&] { put_block(s, m_frame, 1, m_blank_block, PutAction::Or); });
        statement(Statement::PutHill, [&] { put_block(s, m_frame, 150, m_hill_block, PutAction::Replace); });
        statement(Statement::PutLogoTop, [&] {
            if (m_frame > 28.0F)
                put_block(s, m_frame - 28.0F, 1, m_logo_block, PutAction::Replace);
        });
        statement(Statement::PutLogoLow, [&] {
            if (m_frame > 128.0F)
                put_block(s, m_frame - 128.0F, 21, m_logo_block, PutAction::Replace);
        });
        if (m_frame > 5.0F) {
            statement(Statement::LocateTicker, [&] { locate(s, 11, 11); });
            statement(Statement::PrintTicker, [&] {
                print_text(s, m_ticker_window);
                new_line(s);
            });
        }
        statement(Statement::FrameNext, [&] { m_frame = counted_loop_next(m_frame, 1.0F); });
    }
}

bool Demo::ticker_step()
{
    Screen& s = m_screen;
    std::int16_t start = 0;
    statement(Statement::TickerStart, [&] { start = integer_of(static_cast<double>(m_frame)); });
    statement(Statement::TickerWindow, [&] { m_ticker_window = substring(m_ticker_text, start, window_length); });
    bool empty = false;
    statement(Statement::TickerEmptyTest, [&] { empty = m_ticker_window.empty(); });
    if (empty) {
        statement(Statement::TickerExtend,
            [&] { m_ticker_text = concat(concat(m_ticker_text, m_user_text), TextString(banner_text)); });
        bool over = false;
        statement(Statement::TickerLimitTest, [&] { over = text_length(m_ticker_text) > ticker_limit; });
        if (over)
            return true;
    }
    // The pause: an empty counted loop; every pass costs the machine's time.
    statement(Statement::PauseLoop, [&] {
        m_pause_counter = 1.0F;
        s.pause_begins();
    });
    m_position = static_cast<int>(Statement::PauseNext);
    const CountedPasses pause = count_empty_loop(m_pause_counter, pause_bound, 1.0F);
    m_pause_counter = pause.counter;
    s.pause_passes(pause.passes);
    statement(Statement::TickerReturn, [] {});
    return false;
}

} // namespace ormit::demo
