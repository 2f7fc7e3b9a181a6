/*
 * Formats a failure as one line, prints it at the start of a fresh screen line, then hands the
 * same text to end_program, which throws ProgramEnd.
 */
#include "screen/error_report.hpp"

#include "screen/console.hpp"

namespace ormit {

std::string number_format(long value)
{
    std::string text = value < 0 ? "-" : " ";
    // Negated in unsigned arithmetic, because the lowest long has no positive counterpart.
    const unsigned long magnitude
        = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    text += std::to_string(magnitude);
    text += ' ';
    return text;
}

std::string error_report_line(ErrorNumber number, int program_position)
{
    return "Error" + number_format(static_cast<long>(number)) + " at pgm-ctr:" + number_format(program_position);
}

void report_error(Screen& screen, ErrorNumber number, int program_position)
{
    screen.set_text_attribute(7);
    screen.set_text_colour(3);
    new_line(screen);
    const std::string line = error_report_line(number, program_position);
    write_text(screen, line);
    screen.end_program(line);
}

} // namespace ormit
