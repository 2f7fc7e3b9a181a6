#pragma once
// Numbered failures. A service that finds a fault throws one Failure; the demo
// catches it once, at the top, and writes the error report. Ending the program
// travels the same way as ProgramEnd, so that nothing runs after it.

#include <cstdint>
#include <exception>

namespace ormit {

enum class ErrorNumber : std::int16_t {
    IllegalFunctionCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    DivisionByZero = 11,
    OutOfStringSpace = 14,
    StringTooLong = 15,
};

class Failure : public std::exception {
public:
    explicit Failure(ErrorNumber number)
        : m_number(number)
    {
    }
    ErrorNumber number() const { return m_number; }
    const char* what() const noexcept override { return "numbered failure"; }

private:
    ErrorNumber m_number;
};

[[noreturn]] inline void raise(ErrorNumber number) { throw Failure(number); }

// Thrown by end_program once the display has been given back; caught at the
// top of the demo, which returns the exit status.
struct ProgramEnd : std::exception {
    explicit ProgramEnd(int status)
        : exit_status(status)
    {
    }
    const char* what() const noexcept override { return "program ended"; }
    int exit_status = 0;
};

} // namespace ormit
