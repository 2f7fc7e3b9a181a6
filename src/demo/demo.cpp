/*
 * Repeats prompt, picture and frame loop until an exception breaks the cycle; the answer stored by
 * the prompt feeds the ticker that the frame loop scrolls.
 */
#include "demo/demo.hpp"

#include "demo/texts.hpp"
#include "screen/console.hpp"
#include "screen/error_report.hpp"
#include "screen/text.hpp"

namespace ormit::demo {

int Demo::run()
{
    // The outer try also encloses the Failure handler, so a ProgramEnd thrown during the error
    // report still becomes the exit status.
    try {
        try {
            for (;;) {
                prompt();
                draw_scene();
                run_frames();
            }
        } catch (const Failure& failure) {
            report_error(m_screen, failure.number(), m_position);
        }
    } catch (const ProgramEnd& end) {
        return end.exit_status;
    }
}

void Demo::prompt()
{
    statement(Statement::ClearScreen, [&] { m_screen.clear_screen(); });
    statement(Statement::LocatePrompt, [&] { locate(m_screen, 10, 4); });
    statement(Statement::InputLine,
        [&] { input_line(m_screen, TextString(prompt_text), { .question_mark = true, .stay_on_line = true }); });
    statement(Statement::ReadItem, [&] { m_user_text = next_text_item(m_screen); });
    statement(Statement::QuitUpper, [&] {
        if (text_compare(m_user_text, TextString(quit_upper)) == 0)
            m_screen.end_program();
    });
    statement(Statement::QuitLower, [&] {
        if (text_compare(m_user_text, TextString(quit_lower)) == 0)
            m_screen.end_program();
    });
    // Must precede the default: an empty answer gives a ticker of 23 + 15 = 38 bytes, and the
    // default text enters only when ticker_step extends it, to 38 + 105 + 59 = 202.
    statement(Statement::AssembleTicker,
        [&] { m_ticker_text = concat(concat(TextString(ticker_head), m_user_text), TextString(ticker_tail)); });
    statement(Statement::DefaultText, [&] {
        if (text_compare(m_user_text, TextString()) == 0)
            m_user_text = TextString(default_text);
    });
}

} // namespace ormit::demo
