#pragma once
// The draw-command language: a pen that steps, moves, draws and paints,
// with colour, scale and angle kept in the Screen's DrawState.

#include "screen/screen.hpp"

#include <cstdint>
#include <span>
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

    // The 5 bytes that refer to variable index (type byte first).
    TextString reference(std::uint32_t index) const;

private:
    std::vector<Value> m_values;
};

// Type bytes of a reference.
enum class VariableType : std::uint8_t { Int32 = 1, Int16 = 2, String = 3, Single = 4, Double = 8 };

void run_draw_string(Screen& screen, const TextString& text, const DrawVariables* variables = nullptr);

} // namespace ormit
