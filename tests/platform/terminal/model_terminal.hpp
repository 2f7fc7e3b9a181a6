/*
 * Plays the bytes of a terminal writer on a grid of cells and tells whether the grid then shows
 * what it should. play() splits the bytes into text, control characters and CSI sequences, and
 * sequence() carries out the latter; both work on one cursor, one pair of current colours and the
 * cells, which persist from call to call. Anything the model does not accept goes through fail(),
 * which keeps the first problem. difference() reports that problem before it compares any cell, so
 * a faulty stream cannot pass because the picture happens to be right.
 */
#pragma once
// A terminal model for the tests of what the terminal back end writes.

#include "platform/terminal/frame_writer.hpp"

#ifndef ORMIT_MODEL_TERMINAL_WITHOUT_GTEST
#include <gtest/gtest.h>
#endif

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace ormit::platform::terminal {

// A terminal reduced to what the writer uses: absolute and relative cursor
// moves, line feed, back space and carriage return with output processing
// off, colours, clearing, deleting and inserting cells, and text; autowrap
// off. Inserted and deleted-to blanks get a colour the writer cannot know.
// Colours are named in the depth given: RGB, one of the 256, or one of the
// 16 standard ones.
class ModelTerminal {
public:
    // Depth and palette must be those the writer uses, because colour_of() recognises a colour
    // only by its value in them. The cursor's place is unknown at first, so the writer has to
    // begin with an absolute move.
    ModelTerminal(int columns, int rows, ColourDepth depth, const Palette& palette = adapter_palette)
        : m_columns(columns)
        , m_rows(rows)
        , m_depth(depth)
        , m_palette(palette)
        , m_nearest_256(nearest_256_of(palette))
        , m_cells(static_cast<std::size_t>(columns * rows))
    {
    }

    // Each call goes on from the state the last one left, but a sequence or character must lie
    // whole within one call. A failed check here drops the rest of the bytes.
    void play(const std::string& bytes)
    {
        for (std::size_t i = 0; i < bytes.size();) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1b) {
                if (!check(i + 1 < bytes.size() && bytes[i + 1] == '[', "an escape that is no CSI"))
                    return;
                // A CSI ends at its first byte from 0x40 to 0x7e. In "\x1b[3;17H" that is the H,
                // and the parameters passed on are "3;17".
                std::size_t final_at = i + 2;
                while (final_at < bytes.size() && (bytes[final_at] < 0x40 || bytes[final_at] > 0x7e))
                    ++final_at;
                if (!check(final_at < bytes.size(), "a CSI without its final byte"))
                    return;
                sequence(bytes.substr(i + 2, final_at - i - 2), bytes[final_at]);
                i = final_at + 1;
            } else if (byte == '\n') {
                // The column stays as it is, since output processing is off. On the bottom row a
                // line feed would move the whole picture up, so it counts as a problem.
                if (!check(m_known, "a relative move from an unknown place")
                    || !check(m_row + 1 < m_rows, "a line feed would scroll"))
                    return;
                ++m_row;
                ++i;
            } else if (byte == '\b') {
                if (!check(m_known, "a back space from an unknown place"))
                    return;
                m_column = std::max(0, m_column - 1);
                ++i;
            } else if (byte == '\r') {
                // Needs no known place but does not make one either: after a write in the last
                // column, only an H sequence does.
                m_column = 0;
                ++i;
            } else {
                // The lead byte gives the length of a UTF-8 character, and the mask keeps its
                // payload bits. For E2 96 80 the length is 3 and the mask 0x0F: 2, then 0x96, then
                // 0x2580, the upper half block.
                const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
                char32_t code = length == 1 ? byte : static_cast<char32_t>(byte & (0x7F >> length));
                for (std::size_t k = 1; k < length; ++k)
                    code = (code << 6) | static_cast<char32_t>(bytes[i + k] & 0x3F);
                if (!check(m_known, "text written at an unknown place")
                    || !check(i + length <= bytes.size(), "a cut character"))
                    return;
                // Each character takes exactly one cell, whatever its width in a real font.
                at(m_row, m_column) = Cell { code, m_foreground, m_background };
                // Autowrap off: the last column is written again and again,
                // and the writer may not count on where the cursor is.
                if (m_column + 1 < m_columns)
                    ++m_column;
                else
                    m_known = false;
                i += length;
            }
        }
    }

    // What a row shows as text, trailing blanks cut.
    std::string row_text(int row) const
    {
        std::string text;
        for (int column = 0; column < m_columns; ++column) {
            const char32_t glyph = m_cells[static_cast<std::size_t>(row * m_columns + column)].glyph;
            // One char for each cell, so that a position in the string, before the cut, is also a
            // column; half blocks and other non-ASCII glyphs show as a question mark.
            text += glyph < 0x80 ? static_cast<char>(glyph) : '?';
        }
        // In a blank row nothing is found, and npos + 1 wraps round to 0, which gives the empty
        // string.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    const Cell& cell(int row, int column) const { return m_cells[static_cast<std::size_t>(row * m_columns + column)]; }

    // Blanks are equal whatever their foreground, and colours that the
    // terminal shows alike (two of the palette nearest to one of the 256)
    // are equal. Empty when the terminal shows the grid and nothing went
    // wrong, else what did.
    std::string difference(const CellGrid& grid) const
    {
        if (!m_problem.empty())
            return m_problem;
        for (int row = 0; row < m_rows; ++row) {
            for (int column = 0; column < m_columns; ++column) {
                // The grid must have at least the model's rows and columns, as every cell of the
                // model is looked up in it.
                const Cell want = grid.at(row, column);
                const Cell have = m_cells[static_cast<std::size_t>(row * m_columns + column)];
                const bool same = want.glyph == have.glyph && looks_alike(want.background, have.background)
                    && (want.glyph == U' ' || looks_alike(want.foreground, have.foreground));
                if (!same)
                    return "cell " + std::to_string(row) + ", " + std::to_string(column) + " shows "
                        + std::to_string(static_cast<std::uint32_t>(have.glyph)) + " in "
                        + std::to_string(int { have.foreground }) + " on " + std::to_string(int { have.background })
                        + ", not " + std::to_string(static_cast<std::uint32_t>(want.glyph)) + " in "
                        + std::to_string(int { want.foreground }) + " on " + std::to_string(int { want.background });
            }
        }
        return {};
    }

#ifndef ORMIT_MODEL_TERMINAL_WITHOUT_GTEST
    // The assertion returns from this method only. A caller that wants to stop at the first wrong
    // frame must ask for HasFatalFailure() itself.
    void expect_shows(const CellGrid& grid, const std::string& what) const
    {
        const std::string problem = difference(grid);
        ASSERT_TRUE(problem.empty()) << what << ": " << problem;
    }
#endif

private:
    // Lies above the 16 palette numbers, so looks_alike() matches it with nothing but itself. A
    // blank left by deleting or inserting thus differs from any palette colour until the writer
    // draws over it.
    static constexpr CellColour unknown_colour = 99;

    // Later problems are often consequences of the first, so only that one is kept for
    // difference(). With GoogleTest each one also fails the test at once, even if no grid is
    // compared.
    void fail(const std::string& problem)
    {
        if (m_problem.empty())
            m_problem = problem;
#ifndef ORMIT_MODEL_TERMINAL_WITHOUT_GTEST
        ADD_FAILURE() << problem;
#endif
    }
    // Returns the condition, so that callers can stop before they use a place or byte that is not
    // there.
    bool check(bool holds, const char* problem)
    {
        if (!holds)
            fail(problem);
        return holds;
    }

    // Needed because colour_of() gives the first palette number that fits: if colours 3 and 7
    // share a value, a cell drawn in 7 is stored as 3. Numbers from 16 up must be turned away
    // before they index the tables.
    bool looks_alike(CellColour a, CellColour b) const
    {
        if (a == b)
            return true;
        if (a >= 16 || b >= 16)
            return false;
        if (m_depth == ColourDepth::Colours16)
            return false;
        return m_depth == ColourDepth::Palette256 ? m_nearest_256[a] == m_nearest_256[b] : m_palette[a] == m_palette[b];
    }

    // Inverts standard_colour_of() by trying all 16 numbers, so the two cannot drift apart.
    static CellColour standard_to_cga(int standard)
    {
        for (int colour = 0; colour < 16; ++colour) {
            if (standard_colour_of(colour) == standard)
                return static_cast<CellColour>(colour);
        }
        return unknown_colour;
    }

    Cell& at(int row, int column) { return m_cells[static_cast<std::size_t>(row * m_columns + column)]; }

    // On entry n is at the 38 or 48, on success at the last number used, so that the caller's loop
    // steps on to the next attribute. For 48;2;0;0;170 it goes from 0 to 4, for the 256-colour
    // form by 2. With 16 colours neither form is accepted.
    CellColour colour_of(const std::vector<int>& numbers, std::size_t& n)
    {
        for (CellColour colour = 0; colour < 16; ++colour) {
            if (m_depth == ColourDepth::Palette256 && numbers[n + 1] == 5 && numbers[n + 2] == m_nearest_256[colour]) {
                n += 2;
                return colour;
            }
            const Rgb rgb = m_palette[colour];
            if (m_depth == ColourDepth::TrueColour && numbers[n + 1] == 2 && numbers[n + 2] == rgb.r
                && numbers[n + 3] == rgb.g && numbers[n + 4] == rgb.b) {
                n += 4;
                return colour;
            }
        }
        fail("a colour not of the 16");
        return unknown_colour;
    }

    void sequence(const std::string& parameters, char final_byte)
    {
        if (!parameters.empty() && (parameters[0] == '?' || parameters.back() == ' '))
            return; // modes and the cursor's shape
        std::vector<int> numbers;
        std::size_t at_char = 0;
        // Without parameters the list stays empty, which the commands below tell apart from a 0.
        // "3;17" gives 3, then 17, and the position passes the end.
        while (at_char <= parameters.size() && !parameters.empty()) {
            const std::size_t stop = std::min(parameters.find(';', at_char), parameters.size());
            numbers.push_back(std::stoi(parameters.substr(at_char, stop - at_char)));
            at_char = stop + 1;
        }
        const int count = numbers.empty() ? 1 : numbers[0];
        switch (final_byte) {
        case 'H':
            // The sequence counts from 1, the model from 0: "3;17" is row 2, column 16. No other
            // command makes an unknown place known.
            m_row = numbers.empty() ? 0 : numbers[0] - 1;
            m_column = numbers.size() < 2 ? 0 : numbers[1] - 1;
            m_known = true;
            break;
        case 'A':
        case 'B':
        case 'C':
        case 'D':
            if (!check(m_known, "a relative move from an unknown place"))
                return;
            // Relative moves stop at the edges, as on a real terminal.
            if (final_byte == 'A')
                m_row = std::max(0, m_row - count);
            else if (final_byte == 'B')
                m_row = std::min(m_rows - 1, m_row + count);
            else if (final_byte == 'C')
                m_column = std::min(m_columns - 1, m_column + count);
            else
                m_column = std::max(0, m_column - count);
            break;
        // Fills the whole grid with the current colours whatever the parameter, and leaves the
        // cursor where it is. The background must therefore be set before the clearing.
        case 'J': std::fill(m_cells.begin(), m_cells.end(), Cell { U' ', m_foreground, m_background }); break;
        case 'P':
        case '@': {
            if (!check(m_known, "cells deleted or inserted at an unknown place"))
                return;
            auto row_begin = m_cells.begin() + m_row * m_columns;
            const Cell blank { U' ', unknown_colour, unknown_colour };
            // No more cells than lie between the cursor and the right edge: at column 7 of 10, a
            // count of 5 becomes 3.
            const int n = std::min(count, m_columns - m_column);
            if (final_byte == 'P') {
                // Closes the gap from the right. With 10 columns, the cursor at 2 and n = 3, cells
                // 5 to 9 move to 2 to 6, and 7 to 9 become blanks.
                std::copy(row_begin + m_column + n, row_begin + m_columns, row_begin + m_column);
                std::fill(row_begin + m_columns - n, row_begin + m_columns, blank);
            } else {
                // Runs backwards because the target overlaps the source on its right; a forward
                // copy would overwrite cells before moving them. In the same example 2 to 6 move
                // to 5 to 9, and the last three are lost.
                std::copy_backward(row_begin + m_column, row_begin + m_columns - n, row_begin + m_columns);
                std::fill(row_begin + m_column, row_begin + m_column + n, blank);
            }
            break;
        }
        case 'm':
            // A bare m means the same as 0, a full reset.
            if (numbers.empty())
                numbers.push_back(0);
            for (std::size_t n = 0; n < numbers.size(); ++n) {
                if (numbers[n] == 0) {
                    m_foreground = m_background = terminal_colour;
                } else if (numbers[n] == 39) {
                    m_foreground = terminal_colour;
                } else if (numbers[n] == 49) {
                    m_background = terminal_colour;
                } else if (m_depth == ColourDepth::Colours16
                    && ((numbers[n] >= 30 && numbers[n] <= 37) || (numbers[n] >= 90 && numbers[n] <= 97))) {
                    // The last digit is the colour, and the bright range adds 8: 34 gives 4, 94
                    // gives 12. Backgrounds work alike from 40 and 100.
                    m_foreground = standard_to_cga(numbers[n] % 10 + (numbers[n] >= 90 ? 8 : 0));
                } else if (m_depth == ColourDepth::Colours16
                    && ((numbers[n] >= 40 && numbers[n] <= 47) || (numbers[n] >= 100 && numbers[n] <= 107))) {
                    m_background = standard_to_cga(numbers[n] % 10 + (numbers[n] >= 100 ? 8 : 0));
                } else if (numbers[n] == 38) {
                    m_foreground = colour_of(numbers, n);
                } else if (numbers[n] == 48) {
                    m_background = colour_of(numbers, n);
                }
            }
            break;
        default: fail(std::string("unexpected sequence ending in ") + final_byte);
        }
    }

    int m_columns;
    int m_rows;
    ColourDepth m_depth;
    Palette m_palette;
    // Worked out once from the palette: the number among the 256 that stands for each of the 16
    // colours.
    std::array<int, 16> m_nearest_256;
    std::vector<Cell> m_cells;
    // Cursor place, counted from 0; to be relied on only while m_known is true.
    int m_row = 0;
    int m_column = 0;
    bool m_known = false;
    // The colours that the next text or clearing takes on; cells already drawn keep theirs.
    CellColour m_foreground = terminal_colour;
    CellColour m_background = terminal_colour;
    // The first problem met, empty while there is none; nothing clears it, so a model that has
    // failed once stays failed.
    std::string m_problem;
};

} // namespace ormit::platform::terminal
