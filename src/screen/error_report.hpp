#pragma once
// Where every failure ends: one line on the current screen, then the end of
// the program.

#include "screen/error.hpp"
#include "screen/screen.hpp"

#include <string>

namespace ormit {

// A blank or "-" for the sign, the digits, and one trailing blank.
std::string number_format(long value);

// "Error 5  at pgm-ctr: 12 " for error 5 in statement 12.
std::string error_report_line(ErrorNumber number, int program_position);

[[noreturn]] void report_error(Screen& screen, ErrorNumber number, int program_position);

} // namespace ormit
