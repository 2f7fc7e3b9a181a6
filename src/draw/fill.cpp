// Flood fill, one run at a time. A seed is taken off the SeedStack, its run is
// found by a scan to the right and then to the left and painted, and the rows
// above and below the run are examined for new seeds. The previous run decides
// whether one of those rows can be skipped.
//
// A row is read as ten 64-bit words of 32 pixels, and a colour test turns a
// word into a mask with one bit per pixel (the low bit of its pair). The tests
// work on bit pairs, so they hold in any byte order and a whole row is tested
// in one straight loop; only to find where a pixel lies is a mask put in
// screen order (first screen byte most significant, leftmost pixel on top).
// Most runs of an area share their extent, so the range masks are built
// again only when it changes, and the row examined last tells the run that
// follows in it whether its scans can be skipped.
//
// Most rows of an area also give one seed that is popped as soon as it is
// pushed, and its run has the extent of the run above or below. Such rows are
// tested and painted one after the other without going through the stack;
// whole rows are tested two words at a time, a row equal to the row before by
// a comparison alone, and painted with one store of all of them.

#include "draw/fill.hpp"

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace ormit {

namespace {

using Word = std::uint64_t;

constexpr int pixels_per_word = 32;
constexpr int words_per_row = screen_width / pixels_per_word;
constexpr int last_x = screen_width - 1;
constexpr Word all_bits = ~Word { 0 };
constexpr Word low_bits_of_pairs = 0x5555'5555'5555'5555ULL;

constexpr std::array<Word, 4> colour_word {
    0x0000'0000'0000'0000ULL,
    0x5555'5555'5555'5555ULL,
    0xAAAA'AAAA'AAAA'AAAAULL,
    0xFFFF'FFFF'FFFF'FFFFULL,
};

using RowWords = std::array<Word, words_per_row>;

// Two words side by side, for the tests that the machine can make on both at once.
using WordPair = Word __attribute__((vector_size(2 * sizeof(Word))));
static_assert(words_per_row % 2 == 0);
using RowPairs = std::array<WordPair, words_per_row / 2>;

// Word `index` of a row, in the byte order of the machine.
Word load_word(const std::uint8_t* row, std::size_t index)
{
    Word word = 0;
    std::memcpy(&word, row + index * sizeof word, sizeof word);
    return word;
}

void store_word(std::uint8_t* row, std::size_t index, Word word)
{
    std::memcpy(row + index * sizeof word, &word, sizeof word);
}

// Between the byte order of a loaded word and screen order; the same swap
// serves both ways.
constexpr Word screen_order(Word word)
{
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap64(word);
    return word;
}

// The low bit of each pixel's pair set when the pixel is not of colour
// `pattern` (the high bits of the result are left over and must be masked).
constexpr Word pixels_not_of(Word word, Word pattern)
{
    const Word differ = word ^ pattern;
    return differ | (differ >> 1);
}

// One bit per pixel of colour `pattern`, in the low bit of the pixel's pair.
constexpr Word pixels_of(Word word, Word pattern) { return ~pixels_not_of(word, pattern) & low_bits_of_pairs; }

// Masks in screen order of the pixels from p on, after p and up to p, p within a word.
constexpr Word from_pixel(int p) { return all_bits >> (2 * p); }
constexpr Word after_pixel(int p) { return p + 1 < pixels_per_word ? from_pixel(p + 1) : 0; }
constexpr Word up_to_pixel(int p) { return all_bits << (2 * (pixels_per_word - 1 - p)); }

// The first and the last pixel of a mask in screen order (mask not 0).
int first_pixel(Word mask) { return std::countl_zero(mask) / 2; }
int last_pixel(Word mask) { return pixels_per_word - 1 - std::countr_zero(mask) / 2; }

constexpr std::size_t slot(int index) { return static_cast<std::size_t>(index); }

// words_from[k]: all bits in the words k and after; word_only[k]: all bits in word k.
constexpr std::array<RowWords, words_per_row + 1> words_from = [] {
    std::array<RowWords, words_per_row + 1> table {};
    for (std::size_t k = 0; k < table.size(); ++k) {
        for (std::size_t index = k; index < words_per_row; ++index)
            table[k][index] = all_bits;
    }
    return table;
}();
constexpr std::array<RowWords, words_per_row> word_only = [] {
    std::array<RowWords, words_per_row> table {};
    for (std::size_t k = 0; k < table.size(); ++k)
        table[k][k] = all_bits;
    return table;
}();

struct FillSeed {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

// Pending seeds, last in first out, in a fixed store: nothing is allocated
// while a fill runs.
class SeedStack {
public:
    explicit SeedStack(std::size_t capacity)
        : m_capacity(capacity)
    {
        assert(capacity <= m_seeds.size());
    }

    bool empty() const { return m_size == 0; }
    bool has_room() const { return m_size < m_capacity; }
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
        , m_fill(colour_word[fill])
        , m_border(colour_word[border])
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
            int step = 1;
            if (inside_previous && current.row == previous.row - 1) {
                step = -1;
            } else if (!(inside_previous && current.row == previous.row + 1)) {
                examine(current.row - 1);
            }
            previous = current;
            // The seeds of the row examined last are the first taken: as long
            // as that row would give one seed whose run is the current one
            // again, the row is painted at once and the next one examined.
            int next = current.row + step;
            const int painted = paint_rows_like(current, next, step);
            if (painted > 0) {
                previous.row = next + (painted - 1) * step;
                next += painted * step;
            }
            examine(next);
        }
        return m_overflow;
    }

private:
    // Right from x0 up to the first border pixel, then left from x0 - 1; the
    // pixels between are painted once the extent is known (a scan never
    // looks at a pixel it has painted).
    Run fill_run(int x0, int y)
    {
        std::uint8_t* row = m_screen.row_bytes(y);
        const Word border = m_border;
        bool border_in_row = true;
        if (m_examined_row == y) {
            border_in_row = m_examined_row_has_border;
        } else {
            Word any_border = 0;
            for (std::size_t index = 0; index < words_per_row; ++index)
                any_border |= pixels_of(load_word(row, index), border);
            border_in_row = any_border != 0;
        }
        m_examined_row = none;

        int first = 0;
        int last = last_x;
        if (border_in_row) {
            const auto stops = [&](int index) { return screen_order(pixels_of(load_word(row, slot(index)), border)); };
            int index = x0 / pixels_per_word;
            Word stop = stops(index) & from_pixel(x0 % pixels_per_word);
            while (stop == 0 && index + 1 < words_per_row)
                stop = stops(++index);
            if (stop != 0)
                last = index * pixels_per_word + first_pixel(stop) - 1;
            if (last < x0) {
                set_range(x0, x0);
                return Run { y, x0, x0 - 1 };
            }
            if (x0 > 0) {
                index = (x0 - 1) / pixels_per_word;
                stop = stops(index) & up_to_pixel((x0 - 1) % pixels_per_word);
                while (stop == 0 && index > 0)
                    stop = stops(--index);
                if (stop != 0)
                    first = index * pixels_per_word + last_pixel(stop) + 1;
            }
        }
        set_range(first, last);
        paint(row, first / pixels_per_word, last / pixels_per_word);
        // Written a byte at a time, so charged by the byte.
        m_screen.add_work(static_cast<std::uint32_t>(last / 4 - first / 4 + 1));
        return Run { y, first, last };
    }

    // Rows r, r + step, ... for as long as each would give exactly one seed
    // (no border pixel over the run, one pixel at least not of the fill
    // colour, room on the stack) whose run has the extent of `run` (border
    // pixels or the screen's edges just outside it): each such seed would be
    // pushed and popped at once and its run painted, and the row after it
    // examined alone. The rows are painted here in one go instead; the number
    // painted is returned.
    int paint_rows_like(const Run& run, int r, int step)
    {
        if (run.last < run.first || !m_seeds.has_room())
            return 0;
        int painted = 0;
        if (run.first == 0 && run.last == last_x) {
            painted = paint_whole_rows(r, step);
            if (painted == 0)
                return 0;
        } else {
            const int first_index = run.first / pixels_per_word;
            const int last_index = run.last / pixels_per_word;
            while (r >= 0 && r < screen_height && gives_run_like(run, r)) {
                paint(m_screen.row_bytes(r), first_index, last_index);
                ++painted;
                r += step;
            }
            if (painted == 0)
                return 0;
        }
        m_examined_row = none;
        m_screen.add_work(static_cast<std::uint32_t>(painted * (run.last / 4 - run.first / 4 + 1)));
        return painted;
    }

    // Whole rows r, r + step, ... up to the first that holds a border pixel
    // or only pixels of the fill colour: they are tested first, two words at
    // a time, then painted together (they lie one after the other); returns
    // their number. A row that holds what the row before it holds passes as
    // that row did, so an area whose rows repeat is tested by a comparison.
    int paint_whole_rows(int r, int step)
    {
        const WordPair border = WordPair {} + m_border;
        const WordPair fill = WordPair {} + m_fill;
        const int first_row = r;
        // The row that passed last, which the rows after it are compared with.
        RowPairs passed {};
        for (; r >= 0 && r < screen_height; r += step) {
            RowPairs words {};
            WordPair changed {};
            const std::uint8_t* row = m_screen.row_bytes(r);
            for (std::size_t index = 0; index < words.size(); ++index) {
                std::memcpy(&words[index], row + index * sizeof fill, sizeof fill);
                changed |= words[index] ^ passed[index];
            }
            if (r != first_row && (changed[0] | changed[1]) == 0)
                continue;
            if (!gives_whole_row(words, border, fill))
                break;
            passed = words;
        }
        const int painted = step > 0 ? r - first_row : first_row - r;
        if (painted > 0) {
            const int top = step > 0 ? first_row : r + 1;
            std::memset(m_screen.row_bytes(top), static_cast<int>(m_fill & 0xFF),
                static_cast<std::size_t>(painted) * bytes_per_row);
        }
        return painted;
    }

    // No border pixel in the row and one pixel at least not of the fill colour.
    static bool gives_whole_row(const RowPairs& words, WordPair border, WordPair fill)
    {
        WordPair all_not_border = WordPair {} + all_bits;
        WordPair not_fill {};
        for (const WordPair pair : words) {
            const WordPair differ = pair ^ border;
            all_not_border &= differ | (differ >> 1);
            not_fill |= pair ^ fill;
        }
        const Word not_border = all_not_border[0] & all_not_border[1];
        return (not_border & low_bits_of_pairs) == low_bits_of_pairs && (not_fill[0] | not_fill[1]) != 0;
    }

    // The same over the pixels of `run` (the range), with border pixels or
    // the edges of the screen just outside it.
    bool gives_run_like(const Run& run, int r) const
    {
        if (run.first > 0 && m_screen.read_pixel(run.first - 1, r) != m_border_colour)
            return false;
        if (run.last < last_x && m_screen.read_pixel(run.last + 1, r) != m_border_colour)
            return false;
        const std::uint8_t* row = m_screen.row_bytes(r);
        Word any_border = 0;
        Word not_fill = 0;
        for (auto index = slot(run.first / pixels_per_word); index <= slot(run.last / pixels_per_word); ++index) {
            const Word word = load_word(row, index);
            any_border |= ~pixels_not_of(word, m_border) & m_range[index];
            not_fill |= (word ^ m_fill) & m_range[index];
        }
        return (any_border & low_bits_of_pairs) == 0 && not_fill != 0;
    }

    // The fill colour over the range: merged into its end words, whole words between.
    void paint(std::uint8_t* row, int first_index, int last_index) const
    {
        // Locals: the screen bytes written here may alias any member.
        const Word fill = m_fill;
        const Word first_mask = m_range[slot(first_index)];
        const Word last_mask = m_range[slot(last_index)];
        const auto merge = [&](int index, Word mask) {
            const Word word = load_word(row, slot(index));
            store_word(row, slot(index), (word & ~mask) | (fill & mask));
        };
        merge(first_index, first_mask);
        for (int index = first_index + 1; index < last_index; ++index)
            store_word(row, slot(index), fill);
        if (last_index != first_index)
            merge(last_index, last_mask);
    }

    // The pixels first..last of the current run, which the paint and the
    // examination of both neighbouring rows share. Built from tables in one
    // straight loop, so that it is stored as wide as it is read.
    void set_range(int first, int last)
    {
        if (first == m_range_first && last == m_range_last)
            return;
        m_range_first = first;
        m_range_last = last;
        const RowWords& from = words_from[slot(first / pixels_per_word)];
        const RowWords& after = words_from[slot(last / pixels_per_word + 1)];
        const RowWords& first_word = word_only[slot(first / pixels_per_word)];
        const RowWords& last_word = word_only[slot(last / pixels_per_word)];
        const Word first_mask = screen_order(from_pixel(first % pixels_per_word));
        const Word last_mask = screen_order(up_to_pixel(last % pixels_per_word));
        for (std::size_t index = 0; index < words_per_row; ++index) {
            m_range[index]
                = from[index] & ~after[index] & (~first_word[index] | first_mask) & (~last_word[index] | last_mask);
        }
    }

    // Border pixels and pixels of neither colour of word `index` of a row,
    // within the run, in screen order.
    struct Kinds {
        Word border;
        Word other;
    };
    Kinds kinds(const std::uint8_t* row, std::size_t index) const
    {
        const Word word = load_word(row, index);
        const Word border = pixels_of(word, m_border);
        const Word other = ~(border | pixels_of(word, m_fill)) & low_bits_of_pairs;
        return Kinds { screen_order(border & m_range[index]), screen_order(other & m_range[index]) };
    }

    // Along row r over the run: a pixel of neither colour opens a stretch and
    // is its one seed; a border pixel closes the stretch; a pixel of the fill
    // colour leaves it as it is. A seed that finds the stack full ends the row.
    void examine(int r)
    {
        if (r < 0 || r >= screen_height)
            return;
        const std::uint8_t* row = m_screen.row_bytes(r);
        // A first look at the whole row settles the usual cases: nothing to
        // take, or no border pixel and so at most one seed.
        const Word fill = m_fill;
        const Word border_colour = m_border;
        Word any_border = 0;
        Word any_other = 0;
        Word all_not_border = all_bits;
        if (m_range_first == 0 && m_range_last == last_x) {
            // The run spans the row: the range masks are all ones.
            for (std::size_t index = 0; index < words_per_row; ++index) {
                const Word word = load_word(row, index);
                const Word not_border = pixels_not_of(word, border_colour);
                all_not_border &= not_border;
                any_other |= not_border & pixels_not_of(word, fill);
            }
            any_border = ~all_not_border;
        } else {
            for (std::size_t index = 0; index < words_per_row; ++index) {
                const Word word = load_word(row, index);
                const Word not_border = pixels_not_of(word, border_colour);
                all_not_border &= not_border;
                any_border |= ~not_border & m_range[index];
                any_other |= not_border & pixels_not_of(word, fill) & m_range[index];
            }
        }
        m_examined_row = r;
        m_examined_row_has_border = (~all_not_border & low_bits_of_pairs) != 0;
        if ((any_other & low_bits_of_pairs) == 0)
            return;
        any_border &= low_bits_of_pairs;

        if (any_border == 0) {
            // One stretch over the whole run: its first pixel of neither colour is the seed.
            std::size_t index = 0;
            Word other = 0;
            while ((other = kinds(row, index).other) == 0)
                ++index;
            take_seed(static_cast<int>(index) * pixels_per_word + first_pixel(other), r);
            return;
        }
        walk_stretches(row, r);
    }

    // The seed rule word by word: from a pixel of neither colour (the seed)
    // to the border pixel that closes its stretch, and on.
    void walk_stretches(const std::uint8_t* row, int r)
    {
        bool open = false;
        for (std::size_t index = 0; index < words_per_row; ++index) {
            Kinds word = kinds(row, index);
            if (word.other == 0) {
                if (word.border != 0)
                    open = false;
                continue;
            }
            while (true) {
                if (open) {
                    if (word.border == 0)
                        break;
                    const Word after = after_pixel(first_pixel(word.border));
                    open = false;
                    word.other &= after;
                    word.border &= after;
                } else {
                    if (word.other == 0)
                        break;
                    const int p = first_pixel(word.other);
                    if (!take_seed(static_cast<int>(index) * pixels_per_word + p, r))
                        return;
                    open = true;
                    word.border &= after_pixel(p);
                }
            }
        }
    }

    // False when the stack is full: the seed is dropped and the row ends.
    bool take_seed(int x, int y)
    {
        if (m_seeds.push(x, y))
            return true;
        m_overflow = true;
        return false;
    }

    static constexpr int none = -1; // no row, no pixel

    Screen& m_screen;
    Word m_fill;
    Word m_border;
    ColourIndex m_border_colour;
    SeedStack m_seeds;
    bool m_overflow = false;
    RowWords m_range {};
    int m_range_first = none;
    int m_range_last = none;
    // Whether the row examined last holds a border pixel, kept for the run
    // that follows in that row (the last seed taken is the first filled) and
    // dropped as soon as any run is filled.
    int m_examined_row = none;
    bool m_examined_row_has_border = true;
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
