#pragma once
// The draw-command language: a pen that steps, moves, draws and paints,
// with colour, scale and angle kept in the Screen's DrawState.

#include "screen/screen.hpp"

#include <cstdint>
#include <variant>
#include <vector>

namespace ormit {

// The variables that "=" and X may refer to. A reference is a type byte and a
// 4-byte little-endian index into this table; it is checked (index and type)
// before use, so a string can never reach anything but these variables.
class DrawVariables {
public:
    using Value = std::variant<std::int32_t, std::int16_t, SingleReal, double, TextString>;

    // Returns the index to write into a reference.
    std::uint32_t add(Value value);
    const Value* find(std::uint32_t index) const;
    Value* find(std::uint32_t index);

    // The 5 bytes that refer to variable index (type byte first; 0 for an
    // index that is not in the table).
    TextString reference(std::uint32_t index) const;

private:
    std::vector<Value> m_values;
};

// Type bytes of a reference.
enum class VariableType : std::uint8_t { Int32 = 1, Int16 = 2, String = 3, Single = 4, Double = 8 };

// Error 5 on a byte that is no command, a missing or bad number, a missing
// comma or a bad reference (unknown index, wrong type, value outside
// 0..65535, X nested more than 32 deep), error 7 when P drops seeds; what
// was drawn before stays. A malformed step count counts 1, P with the pen
// off the screen paints nothing, and a pen moved past the 16-bit range wraps.
void run_draw_string(Screen& screen, const TextString& text, const DrawVariables* variables = nullptr);

} // namespace ormit
