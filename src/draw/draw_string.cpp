// The draw-command interpreter reads one byte at a time from the innermost of
// a fixed stack of sources: the string of the call, then each string entered
// by X. Between commands it skips blanks, separators and prefixes; at the end
// of an entered string it goes back to the outer one without clearing the
// prefixes. A command reads its numbers from the current source only. Steps
// are rotated and scaled here; every stroke goes through clip_line and
// trace_line, and P through fill_area.

#include "draw/draw_string.hpp"

#include "draw/fill.hpp"
#include "draw/line.hpp"
#include "screen/numbers.hpp"

#include <array>
#include <cassert>
#include <cmath>
#include <numbers>
#include <optional>

namespace ormit {

namespace {

// How deep X may nest; a string that enters itself ends here with error 5.
constexpr std::size_t max_nesting = 32;

// One seed fewer than flood_fill keeps: the paint command stands in the
// string being read.
constexpr std::size_t paint_seed_capacity = seed_stack_capacity - 1;

constexpr std::size_t reference_bytes = 5;

// Type bytes in the order of DrawVariables::Value's alternatives.
constexpr std::array<VariableType, std::variant_size_v<DrawVariables::Value>> type_of_alternative { VariableType::Int32,
    VariableType::Int16, VariableType::Single, VariableType::Double, VariableType::String };

[[noreturn]] void refuse() { raise(ErrorNumber::IllegalFunctionCall); }

constexpr bool is_blank(std::uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\n'; }
constexpr bool is_digit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }
constexpr std::uint8_t upper_case(std::uint8_t byte)
{
    return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - ('a' - 'A')) : byte;
}

// Nearest whole number, halves to the even one, in extended precision.
long double nearest(long double value)
{
    const long double below = std::floor(value);
    const long double rest = value - below;
    if (rest > 0.5L || (rest == 0.5L && std::fmod(below, 2.0L) != 0.0L))
        return below + 1.0L;
    return below;
}

// Pen coordinates are 16-bit: a target beyond their range wraps around.
std::int16_t wrap16(std::int64_t value)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

class Interpreter {
public:
    Interpreter(Screen& screen, const DrawVariables* variables)
        : m_screen(screen)
        , m_state(screen.draw_state())
        , m_variables(variables)
    {
    }

    void run(const TextString& text)
    {
        m_sources[0] = Source { &text, 0 };
        m_depth = 0;
        while (true) {
            m_no_draw = false;
            m_no_move = false;
            const std::optional<std::uint8_t> command = next_command();
            if (!command)
                return;
            execute(*command);
        }
    }

private:
    struct Source {
        const TextString* text = nullptr;
        std::size_t position = 0;
    };

    Source& source() { return m_sources[m_depth]; }
    bool at_end() { return source().position >= source().text->size(); }
    std::uint8_t peek() { return static_cast<std::uint8_t>((*source().text)[source().position]); }
    std::uint8_t take()
    {
        const std::uint8_t byte = peek();
        ++source().position;
        return byte;
    }
    std::size_t bytes_left() { return source().text->size() - source().position; }

    void skip_blanks()
    {
        while (!at_end() && is_blank(peek()))
            ++source().position;
    }

    // Skips blanks, separators and prefixes (which stay set), leaving an
    // entered string for the outer one at its end; nothing when the string
    // of the call is done.
    std::optional<std::uint8_t> next_command()
    {
        while (true) {
            skip_blanks();
            if (at_end()) {
                if (m_depth == 0)
                    return std::nullopt;
                --m_depth;
                continue;
            }
            const std::uint8_t byte = upper_case(take());
            if (byte == ',' || byte == ';')
                continue;
            if (byte == 'B') {
                m_no_draw = true;
                continue;
            }
            if (byte == 'N') {
                m_no_move = true;
                continue;
            }
            return byte;
        }
    }

    void execute(std::uint8_t command)
    {
        switch (command) {
        case 'U': step(0, -count()); return;
        case 'D': step(0, count()); return;
        case 'L': step(-count(), 0); return;
        case 'R': step(count(), 0); return;
        case 'E': {
            const std::int64_t n = count();
            step(n, -n);
            return;
        }
        case 'F': {
            const std::int64_t n = count();
            step(n, n);
            return;
        }
        case 'G': {
            const std::int64_t n = count();
            step(-n, n);
            return;
        }
        case 'H': {
            const std::int64_t n = count();
            step(-n, -n);
            return;
        }
        case 'M': move(); return;
        case 'A': {
            const std::int32_t n = required(unsigned_number());
            if (n > 3)
                refuse();
            set_angle(static_cast<std::int16_t>(90 * n));
            return;
        }
        case 'T': {
            skip_blanks();
            if (at_end() || upper_case(take()) != 'A')
                refuse();
            const std::int32_t n = required(signed_number());
            if (n < -360 || n > 360)
                refuse();
            set_angle(static_cast<std::int16_t>(n == 360 || n == -360 ? 0 : n));
            return;
        }
        case 'C': m_state.draw_colour = colour_from(required(unsigned_number())); return;
        case 'S': {
            const std::int32_t n = required(unsigned_number());
            if (n < 1 || n > 255)
                refuse();
            m_state.draw_scale = static_cast<std::uint8_t>(n);
            return;
        }
        case 'P': paint(); return;
        case 'X': enter(); return;
        default: refuse();
        }
    }

    // Numbers. Absent and invalid numbers both come back empty; a bad
    // variable reference is refused at once.
    static std::int32_t required(std::optional<std::int32_t> number)
    {
        if (!number)
            refuse();
        return *number;
    }

    std::optional<std::int32_t> unsigned_number()
    {
        skip_blanks();
        return digits();
    }

    // An optional sign directly followed by an unsigned number; a sign with
    // nothing behind it is used up.
    std::optional<std::int32_t> signed_number()
    {
        skip_blanks();
        bool negative = false;
        if (!at_end() && (peek() == '+' || peek() == '-'))
            negative = take() == '-';
        const std::optional<std::int32_t> magnitude = digits();
        if (!magnitude || (!negative && *magnitude > 32767))
            return std::nullopt;
        return negative ? -*magnitude : *magnitude;
    }

    // Decimal digits, as many as follow, 0..65535; or "=" and a reference.
    std::optional<std::int32_t> digits()
    {
        if (at_end())
            return std::nullopt;
        if (peek() == '=') {
            take();
            return referenced_number();
        }
        if (!is_digit(peek()))
            return std::nullopt;
        std::int32_t value = 0;
        bool too_large = false;
        while (!at_end() && is_digit(peek())) {
            value = value * 10 + (take() - '0');
            if (value > 65535) {
                too_large = true;
                value = 65535;
            }
        }
        if (too_large)
            return std::nullopt;
        return value;
    }

    // The count of a step: absent or malformed, it is 1.
    std::int64_t count() { return signed_number().value_or(1); }

    // A type byte and a 4-byte little-endian index into the variables.
    struct Reference {
        std::uint8_t type = 0;
        std::uint32_t index = 0;
    };
    Reference reference()
    {
        if (bytes_left() < reference_bytes)
            refuse();
        Reference reference { take(), 0 };
        for (int shift = 0; shift < 32; shift += 8)
            reference.index |= static_cast<std::uint32_t>(take()) << shift;
        return reference;
    }

    const DrawVariables::Value& variable(const Reference& reference) const
    {
        const DrawVariables::Value* value = m_variables != nullptr ? m_variables->find(reference.index) : nullptr;
        if (value == nullptr || static_cast<std::uint8_t>(type_of_alternative[value->index()]) != reference.type)
            refuse();
        return *value;
    }

    std::int32_t referenced_number()
    {
        const DrawVariables::Value& value = variable(reference());
        double number = 0.0;
        if (const auto* int32 = std::get_if<std::int32_t>(&value))
            number = *int32;
        else if (const auto* int16 = std::get_if<std::int16_t>(&value))
            number = *int16;
        else if (const auto* single = std::get_if<SingleReal>(&value))
            number = static_cast<double>(*single);
        else if (const auto* real = std::get_if<double>(&value))
            number = *real;
        else
            refuse();
        const double rounded = round_half_even(number);
        if (!(rounded >= 0.0 && rounded <= 65535.0))
            refuse();
        return static_cast<std::int32_t>(rounded);
    }

    void require_comma()
    {
        skip_blanks();
        if (at_end() || take() != ',')
            refuse();
    }

    void set_angle(std::int16_t degrees)
    {
        m_state.draw_angle = degrees;
        if (degrees != 0)
            m_state.angle_radians = static_cast<SingleReal>(std::numbers::pi_v<long double> * degrees / 180.0L);
    }

    // A relative step: rotated with the aspect correction when there is an
    // angle, then scaled with truncation toward zero.
    void step(std::int64_t dx, std::int64_t dy)
    {
        std::int64_t x = dx;
        std::int64_t y = dy;
        if (m_state.draw_angle != 0) {
            const long double theta = m_state.angle_radians;
            const long double c = std::cos(theta);
            const long double s = std::sin(theta);
            const auto ldx = static_cast<long double>(dx);
            const auto ldy = static_cast<long double>(dy);
            x = static_cast<std::int64_t>(nearest(ldx * c + static_cast<long double>(aspect_six_fifths) * ldy * s));
            y = static_cast<std::int64_t>(nearest(ldy * c - static_cast<long double>(aspect_five_sixths) * ldx * s));
        }
        x = x * m_state.draw_scale / 4;
        y = y * m_state.draw_scale / 4;
        const ScreenPoint pen = m_screen.graphics_cursor();
        reach(ScreenPoint { wrap16(pen.x + x), wrap16(pen.y + y) });
    }

    // The stroke from the target back to the pen, then the pen to the target.
    void reach(ScreenPoint target)
    {
        const ScreenPoint pen = m_screen.graphics_cursor();
        if (!m_no_draw) {
            const ClippedLine line = clip_line(target.x, target.y, pen.x, pen.y);
            if (line.visible)
                trace_line(m_screen, line.x1, line.y1, line.x2, line.y2, m_state.draw_colour, solid_style);
        }
        if (!m_no_move)
            m_screen.set_graphics_cursor(target);
    }

    // M+x,y and M-x,y step; Mx,y goes to the screen point itself.
    void move()
    {
        skip_blanks();
        const bool relative = !at_end() && (peek() == '+' || peek() == '-');
        const std::int32_t x = required(relative ? signed_number() : unsigned_number());
        if (!relative && x > 32767)
            refuse();
        require_comma();
        const std::int32_t y = required(signed_number());
        if (relative)
            step(x, y);
        else
            reach(ScreenPoint { static_cast<std::int16_t>(x), wrap16(y) });
    }

    // The pen stays and the prefixes do not matter. A pen off the screen
    // has no pixel to start from: nothing is painted.
    void paint()
    {
        const std::int32_t fill = required(unsigned_number());
        require_comma();
        const std::int32_t border = required(unsigned_number());
        const ScreenPoint pen = m_screen.graphics_cursor();
        if (!Screen::point_on_screen(pen.x, pen.y))
            return;
        if (fill_area(m_screen, pen.x, pen.y, colour_from(fill), colour_from(border), paint_seed_capacity))
            raise(ErrorNumber::OutOfMemory);
    }

    // X: the referenced string is read next, from its start; the loop takes
    // up this string again right after the reference.
    void enter()
    {
        skip_blanks();
        if (bytes_left() < reference_bytes || peek() != static_cast<std::uint8_t>(VariableType::String))
            refuse();
        const auto* text = std::get_if<TextString>(&variable(reference()));
        assert(text != nullptr);
        if (m_depth == max_nesting)
            refuse();
        m_sources[++m_depth] = Source { text, 0 };
    }

    Screen& m_screen;
    DrawState& m_state;
    const DrawVariables* m_variables;
    std::array<Source, max_nesting + 1> m_sources {};
    std::size_t m_depth = 0;
    bool m_no_draw = false;
    bool m_no_move = false;
};

} // namespace

std::uint32_t DrawVariables::add(Value value)
{
    m_values.push_back(std::move(value));
    return static_cast<std::uint32_t>(m_values.size() - 1);
}

const DrawVariables::Value* DrawVariables::find(std::uint32_t index) const
{
    return index < m_values.size() ? &m_values[index] : nullptr;
}

DrawVariables::Value* DrawVariables::find(std::uint32_t index)
{
    return index < m_values.size() ? &m_values[index] : nullptr;
}

TextString DrawVariables::reference(std::uint32_t index) const
{
    const Value* value = find(index);
    TextString bytes(reference_bytes, '\0');
    // An unknown index keeps type byte 0, which no string accepts.
    if (value != nullptr)
        bytes[0] = static_cast<char>(type_of_alternative[value->index()]);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[1 + i] = static_cast<char>((index >> (8 * i)) & 0xFF);
    return bytes;
}

void run_draw_string(Screen& screen, const TextString& text, const DrawVariables* variables)
{
    screen.require_graphics();
    Interpreter interpreter(screen, variables);
    interpreter.run(text);
}

} // namespace ormit
