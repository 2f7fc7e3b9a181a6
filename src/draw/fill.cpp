// Flood fill, one run at a time. A seed is taken off the SeedStack, its run is
// found by a scan to the right and then to the left and painted, and the rows
// above and below the run are examined for new seeds. The previous run decides
// whether one of those rows can be skipped. The rows are read 32 pixels at a
// time: a 64-bit word holds eight screen bytes with the leftmost pixel in the
// top bit pair, and a pixel's colour test becomes one bit in a mask.

#include "draw/fill.hpp"

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>

namespace ormit {

namespace {

using Word = std::uint64_t;

constexpr int pixels_per_word = 32;
constexpr int words_per_row = screen_width / pixels_per_word;
constexpr int last_x = screen_width - 1;
constexpr Word low_bits_of_pairs = 0x5555'5555'5555'5555ULL;

constexpr std::array<Word, 4> colour_word {
    0x0000'0000'0000'0000ULL,
    0x5555'5555'5555'5555ULL,
    0xAAAA'AAAA'AAAA'AAAAULL,
    0xFFFF'FFFF'FFFF'FFFFULL,
};

// Pixels 0..31 of word `index` of a row, pixel 0 in bits 63-62.
Word load_word(const std::uint8_t* row, int index)
{
    const std::uint8_t* bytes = row + index * 8;
    Word word = 0;
    for (int i = 0; i < 8; ++i)
        word = (word << 8) | bytes[i];
    return word;
}

// One bit per pixel of colour `pattern`, in the low bit of the pixel's pair.
constexpr Word pixels_of(Word word, Word pattern)
{
    const Word differ = word ^ pattern;
    return ~(differ | (differ >> 1)) & low_bits_of_pairs;
}

// Masks of the pixels from p on, after p and up to p, p within a word.
constexpr Word from_pixel(int p) { return ~Word { 0 } >> (2 * p); }
constexpr Word after_pixel(int p) { return p + 1 < pixels_per_word ? from_pixel(p + 1) : 0; }
constexpr Word up_to_pixel(int p) { return ~Word { 0 } << (2 * (pixels_per_word - 1 - p)); }

// The first and the last pixel of a mask (mask not 0).
int first_pixel(Word mask) { return std::countl_zero(mask) / 2; }
int last_pixel(Word mask) { return pixels_per_word - 1 - std::countr_zero(mask) / 2; }

struct FillSeed {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

// Pending seeds, last in first out, in a fixed store: nothing is allocated
// while a fill runs.
class SeedStack {
public:
    explicit SeedStack(std::size_t capacity) : m_capacity(capacity) { assert(capacity <= m_seeds.size()); }

    bool empty() const { return m_size == 0; }
    // False (and the seed dropped) when the stack is full.
    bool push(int x, int y)
    {
        if (m_size == m_capacity)
            return false;
        m_seeds[m_size++] = FillSeed { static_cast<std::int16_t>(x), static_cast<std::int16_t>(y) };
        return true;
    }
    FillSeed pop() { return m_seeds[--m_size]; }

private:
    std::array<FillSeed, seed_stack_capacity> m_seeds {};
    std::size_t m_size = 0;
    std::size_t m_capacity;
};

struct Run {
    int row = 0;
    int first = 0;
    int last = 0;
};

class Filler {
public:
    Filler(Screen& screen, ColourIndex fill, ColourIndex border, std::size_t capacity)
        : m_screen(screen)
        , m_fill(colour_word[fill & 3])
        , m_border(colour_word[border & 3])
        , m_fill_colour(fill)
        , m_border_colour(border)
        , m_seeds(capacity)
    {
    }

    bool run(int sx, int sy)
    {
        if (m_screen.read_pixel(sx, sy) == m_border_colour)
            return false;
        m_seeds.push(sx, sy);
        Run previous { sy, 0, last_x };
        while (!m_seeds.empty()) {
            const FillSeed seed = m_seeds.pop();
            const Run current = fill_run(seed.x, seed.y);
            const bool inside_previous = previous.first <= current.first && current.last <= previous.last;
            // A row inside the run just filled holds only the fill colour and can give no seed.
            if (inside_previous && current.row == previous.row - 1) {
                examine(current, current.row - 1);
            } else if (inside_previous && current.row == previous.row + 1) {
                examine(current, current.row + 1);
            } else {
                examine(current, current.row - 1);
                examine(current, current.row + 1);
            }
            previous = current;
        }
        return m_overflow;
    }

private:
    Word border_pixels(const std::uint8_t* row, int index) const { return pixels_of(load_word(row, index), m_border); }

    // Right from x0 up to the first border pixel, then left from x0 - 1; the
    // pixels between are painted once the extent is known (a scan never
    // looks at a pixel it has painted).
    Run fill_run(int x0, int y)
    {
        const std::uint8_t* row = m_screen.row_bytes(y);
        int index = x0 / pixels_per_word;
        Word stop = border_pixels(row, index) & from_pixel(x0 % pixels_per_word);
        while (stop == 0 && index + 1 < words_per_row)
            stop = border_pixels(row, ++index);
        const int last = stop == 0 ? last_x : index * pixels_per_word + first_pixel(stop) - 1;
        if (last < x0)
            return Run { y, x0, x0 - 1 };

        int first = 0;
        if (x0 > 0) {
            index = (x0 - 1) / pixels_per_word;
            stop = border_pixels(row, index) & up_to_pixel((x0 - 1) % pixels_per_word);
            while (stop == 0 && index > 0)
                stop = border_pixels(row, --index);
            if (stop != 0)
                first = index * pixels_per_word + last_pixel(stop) + 1;
        }
        m_screen.fill_span(y, first, last, m_fill_colour);
        return Run { y, first, last };
    }

    // Along row r over the run: a pixel of neither colour opens a stretch and
    // is its one seed; a border pixel closes the stretch; a pixel of the fill
    // colour leaves it as it is. A seed that finds the stack full ends the row.
    void examine(const Run& run, int r)
    {
        if (r < 0 || r >= screen_height)
            return;
        const std::uint8_t* row = m_screen.row_bytes(r);
        const int last = run.last < run.first ? run.first : run.last;
        const int first_index = run.first / pixels_per_word;
        const int last_index = last / pixels_per_word;
        bool open = false;
        for (int index = first_index; index <= last_index; ++index) {
            Word range = ~Word { 0 };
            if (index == first_index)
                range &= from_pixel(run.first % pixels_per_word);
            if (index == last_index)
                range &= up_to_pixel(last % pixels_per_word);
            const Word word = load_word(row, index);
            const Word border = pixels_of(word, m_border) & range;
            Word other = ~(border | pixels_of(word, m_fill)) & low_bits_of_pairs & range;
            if (other == 0) {
                if (border != 0)
                    open = false;
                continue;
            }
            // Walk the stretches of this word: from a pixel of neither colour
            // (the seed) to the border pixel that closes its stretch, and on.
            Word closing = border;
            while (true) {
                if (open) {
                    if (closing == 0)
                        break;
                    const Word after = after_pixel(first_pixel(closing));
                    open = false;
                    other &= after;
                    closing &= after;
                } else {
                    if (other == 0)
                        break;
                    const int p = first_pixel(other);
                    if (!m_seeds.push(index * pixels_per_word + p, r)) {
                        m_overflow = true;
                        return;
                    }
                    open = true;
                    closing &= after_pixel(p);
                }
            }
        }
    }

    Screen& m_screen;
    Word m_fill;
    Word m_border;
    ColourIndex m_fill_colour;
    ColourIndex m_border_colour;
    SeedStack m_seeds;
    bool m_overflow = false;
};

} // namespace

bool fill_area(Screen& screen, int sx, int sy, ColourIndex fill, ColourIndex border, std::size_t capacity)
{
    assert(Screen::point_on_screen(sx, sy));
    Filler filler(screen, colour_from(fill), colour_from(border), capacity);
    return filler.run(sx, sy);
}

void flood_fill(Screen& screen, PointArg start, OptionalInt fill, OptionalInt border)
{
    screen.require_graphics();
    const ScreenPoint point = screen.convert_point(start.x, start.y, start.relative);
    if (!Screen::point_on_screen(point.x, point.y))
        return;
    const ColourIndex f = fill ? colour_from(*fill) : screen.fill_colour();
    const ColourIndex b = border ? colour_from(*border) : screen.fill_colour();
    if (fill_area(screen, point.x, point.y, f, b))
        raise(ErrorNumber::OutOfMemory);
}

} // namespace ormit
