// Image blocks move whole bytes. The store packs its rows exactly as the screen
// does, so a capture shifts each screen row left by 2 * (xmin mod 4) bits to
// bring the block's first pixel into bits 7-6, and a put shifts the block row
// right by 2 * (x mod 4) bits and merges it under masks at both ends of the
// screen row. Every check is made before a byte changes.

#include "draw/image_block.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <type_traits>

namespace ormit {

namespace {

constexpr std::size_t header_bytes = 4;

constexpr int bytes_per_block_row(int width) { return (width + 3) / 4; }

// Left-aligned mask of the pixels 0..last of a byte.
constexpr std::uint8_t pixels_up_to(int last) { return static_cast<std::uint8_t>(0xFF00U >> (2 * (last + 1))); }
// Mask of the pixels first..3 of a byte.
constexpr std::uint8_t pixels_from(int first) { return static_cast<std::uint8_t>(0xFFU >> (2 * first)); }

constexpr std::uint8_t low_byte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }
constexpr std::uint8_t high_byte(int value) { return static_cast<std::uint8_t>((value >> 8) & 0xFF); }

// The actions on bytes and on 64-bit words; all are bitwise, so a word
// combines in any byte order.
struct XorBytes {
    template<typename T> static T merge(T screen, T block) { return static_cast<T>(screen ^ block); }
};
struct OrBytes {
    template<typename T> static T merge(T screen, T block) { return static_cast<T>(screen | block); }
};
struct AndBytes {
    template<typename T> static T merge(T screen, T block) { return static_cast<T>(screen & block); }
};
struct ReplaceBytes {
    template<typename T> static T merge(T, T block) { return block; }
};
struct ReplaceInvertedBytes {
    template<typename T> static T merge(T, T block) { return static_cast<T>(~block); }
};

using Word = std::uint64_t;
constexpr int word_bytes = sizeof(Word);

Word load_word(const std::uint8_t* bytes)
{
    Word word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

void store_word(std::uint8_t* bytes, Word word) { std::memcpy(bytes, &word, sizeof word); }

// Sixteen bytes as two words side by side, worked on at once where the
// machine can; the actions and the byte-wise shifts below hold in any byte
// order.
using Wide = Word __attribute__((vector_size(2 * sizeof(Word))));
constexpr int wide_bytes = sizeof(Wide);

Wide load_wide(const std::uint8_t* bytes)
{
    Wide wide;
    std::memcpy(&wide, bytes, sizeof wide);
    return wide;
}

void store_wide(std::uint8_t* bytes, Wide wide) { std::memcpy(bytes, &wide, sizeof wide); }

// One byte value in all sixteen bytes.
Wide wide_of(std::uint8_t byte) { return Wide {} + Word { byte } * Word { 0x0101'0101'0101'0101 }; }

// Between machine byte order and the order of the bytes in memory, first byte
// most significant; the same swap serves both ways.
constexpr Word memory_order(Word word)
{
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap64(word);
    return word;
}

// Merges under a mask: the pixels outside it keep their screen value.
template<typename Action> void merge_masked(std::uint8_t& screen, std::uint8_t block, std::uint8_t mask)
{
    const std::uint8_t merged = Action::merge(screen, block);
    screen = static_cast<std::uint8_t>((screen & ~mask) | (merged & mask));
}

// Screen bytes 0..count-1 take block bytes 0..count-1 whole.
template<typename Action> void put_aligned(std::uint8_t* screen, const std::uint8_t* block, int count)
{
    if constexpr (std::is_same_v<Action, ReplaceBytes>) {
        std::memcpy(screen, block, static_cast<std::size_t>(count));
    } else {
        int k = 0;
        for (; k + word_bytes <= count; k += word_bytes)
            store_word(screen + k, Action::merge(load_word(screen + k), load_word(block + k)));
        if (k < count && count >= word_bytes && !std::is_same_v<Action, XorBytes>) {
            // One more word overlapping the last one, as in put_shifted.
            k = count - word_bytes;
            store_word(screen + k, Action::merge(load_word(screen + k), load_word(block + k)));
            return;
        }
        for (; k < count; ++k)
            screen[k] = Action::merge(screen[k], block[k]);
    }
}

// Screen bytes first..count-1 (first >= 1) take the low pixels of block byte
// k - 1 and the high ones of block byte k; both exist for every such k.
template<typename Action>
void put_shifted(std::uint8_t* screen, const std::uint8_t* block, int first, int count, int right)
{
    const int left = 8 - right;
    int k = first;
    for (; k + word_bytes <= count; k += word_bytes) {
        const Word high = static_cast<Word>(block[k - 1]) << (64 - right);
        const Word shifted = memory_order((memory_order(load_word(block + k)) >> right) | high);
        store_word(screen + k, Action::merge(load_word(screen + k), shifted));
    }
    if (k < count && count - word_bytes >= first && !std::is_same_v<Action, XorBytes>) {
        // The rest of the row as one more word that overlaps the last one;
        // writing a byte twice changes nothing for these actions.
        k = count - word_bytes;
        const Word high = static_cast<Word>(block[k - 1]) << (64 - right);
        const Word shifted = memory_order((memory_order(load_word(block + k)) >> right) | high);
        store_word(screen + k, Action::merge(load_word(screen + k), shifted));
        return;
    }
    for (; k < count; ++k) {
        const auto byte = static_cast<std::uint8_t>((block[k - 1] << left) | (block[k] >> right));
        screen[k] = Action::merge(screen[k], byte);
    }
}

// One block row onto one screen row. The block row has `block_bytes` bytes;
// the screen row starts at `screen` with `first_pixel` = x mod 4 and spans
// `screen_bytes_touched` bytes, whose last one keeps pixels 0..last_pixel.
template<typename Action>
void put_row(std::uint8_t* screen, const std::uint8_t* block, int block_bytes, int first_pixel,
    int screen_bytes_touched, int last_pixel)
{
    const std::uint8_t first_mask = pixels_from(first_pixel);
    const std::uint8_t last_mask = pixels_up_to(last_pixel);
    const int last = screen_bytes_touched - 1;
    if (first_pixel == 0) {
        // Aligned: block byte k lands on screen byte k.
        if (last == 0) {
            merge_masked<Action>(screen[0], block[0], static_cast<std::uint8_t>(first_mask & last_mask));
            return;
        }
        put_aligned<Action>(screen, block, last);
        merge_masked<Action>(screen[last], block[last], last_mask);
        return;
    }
    const int right = 2 * first_pixel;
    const int left = 8 - right;
    // Screen byte k takes the low pixels of block byte k - 1 and the high ones of block byte k.
    const auto shifted = [&](int k) {
        const unsigned high = k > 0 ? static_cast<unsigned>(block[k - 1]) << left : 0U;
        const unsigned low = k < block_bytes ? static_cast<unsigned>(block[k]) >> right : 0U;
        return static_cast<std::uint8_t>(high | low);
    };
    if (last == 0) {
        merge_masked<Action>(screen[0], shifted(0), static_cast<std::uint8_t>(first_mask & last_mask));
        return;
    }
    merge_masked<Action>(screen[0], shifted(0), first_mask);
    // Between the ends both block bytes exist (k <= last - 1 < block_bytes).
    put_shifted<Action>(screen, block, 1, last, right);
    merge_masked<Action>(screen[last], shifted(last), last_mask);
}

// Windows onto these give the mask of a row's screen bytes: sixteen bytes
// loaded from `leading_bytes` at 16 - n hold n bytes of FF and then zeros;
// from `one_byte_limited[p]` at 16 - n, FF everywhere but in byte n - 1,
// which holds pixels 0..p.
constexpr std::array<std::uint8_t, 2 * wide_bytes> leading_bytes = [] {
    std::array<std::uint8_t, 2 * wide_bytes> bytes {};
    for (std::size_t k = 0; k < wide_bytes; ++k)
        bytes[k] = 0xFF;
    return bytes;
}();
constexpr std::array<std::array<std::uint8_t, 2 * wide_bytes>, 4> one_byte_limited = [] {
    std::array<std::array<std::uint8_t, 2 * wide_bytes>, 4> tables {};
    for (std::size_t p = 0; p < tables.size(); ++p) {
        tables[p].fill(0xFF);
        tables[p][wide_bytes - 1] = pixels_up_to(static_cast<int>(p));
    }
    return tables;
}();

// The pixels of a row's `touched` screen bytes (1..16) from pixel
// `first_pixel` of the first byte to pixel `last_pixel` of the last.
Wide row_mask(int touched, int first_pixel, int last_pixel)
{
    const auto window = static_cast<std::size_t>(wide_bytes - touched);
    const Wide first
        = { memory_order(Word { pixels_from(first_pixel) } << 56 | 0x00FF'FFFF'FFFF'FFFFULL), ~Word { 0 } };
    return load_wide(leading_bytes.data() + window) & first
        & load_wide(one_byte_limited[static_cast<std::size_t>(last_pixel)].data() + window);
}

// Rows that touch at most sixteen screen bytes, each as one wide load, shift,
// merge and store. `mask` holds the pixels of the row's screen bytes (none
// after the last one); the bytes outside it are written back unchanged.
// Screen byte k takes the low pixels of block byte k - 1 and the high ones of
// block byte k: both come from wide loads one byte apart, each byte shifted
// on its own (the bits a wide shift moves across bytes are masked off). The
// bytes loaded past a block row, and block byte -1 (the row before, or the
// store's header), only reach screen pixels outside the mask.
template<typename Action>
void put_narrow_rows(
    std::uint8_t* screen, const std::uint8_t* block, int block_bytes, int rows, int first_pixel, Wide mask)
{
    // `limited`: the block's bits within the mask, zero outside it. And
    // merges with ones outside the mask, which keep those screen bits;
    // Replace inverted sets the screen's bits within the mask and flips the
    // block's there: each one operation more than Or's merge.
    const Wide outside = ~mask;
    const auto merge = [=](std::uint8_t* to, Wide limited) {
        const Wide old = load_wide(to);
        if constexpr (std::is_same_v<Action, OrBytes> || std::is_same_v<Action, XorBytes>) {
            store_wide(to, Action::merge(old, limited));
        } else if constexpr (std::is_same_v<Action, AndBytes>) {
            store_wide(to, old & (limited | outside));
        } else if constexpr (std::is_same_v<Action, ReplaceBytes>) {
            store_wide(to, (old & outside) | limited);
        } else {
            static_assert(std::is_same_v<Action, ReplaceInvertedBytes>);
            store_wide(to, (old | mask) ^ limited);
        }
    };
    if (first_pixel == 0) {
        for (int j = 0; j < rows; ++j) {
            merge(screen, load_wide(block) & mask);
            screen += bytes_per_row;
            block += block_bytes;
        }
        return;
    }
    const int right = 2 * first_pixel;
    const int left = 8 - right;
    const Wide own_low = wide_of(static_cast<std::uint8_t>(0xFFU >> right));
    const Wide high_mask = mask & ~own_low;
    const Wide low_mask = mask & own_low;
    for (int j = 0; j < rows; ++j) {
        const Wide high = (load_wide(block - 1) << left) & high_mask;
        const Wide low = (load_wide(block) >> right) & low_mask;
        merge(screen, high | low);
        screen += bytes_per_row;
        block += block_bytes;
    }
}

template<typename Action> void put_rows(Screen& screen, int x, int y, const ImageBlock& store, int width, int height)
{
    const int block_bytes = bytes_per_block_row(width);
    const int first_byte = x / 4;
    const int last_x = x + width - 1;
    const int touched = last_x / 4 - first_byte + 1;
    const std::uint8_t* block = store.bytes.data() + header_bytes;
    screen.add_moved_bytes(static_cast<std::uint64_t>(touched * height));
    if (width == screen_width) {
        // Rows of the whole screen width follow each other in the store as
        // on the screen: one long row.
        const int count = block_bytes * height;
        put_row<Action>(screen.row_bytes(y), block, count, 0, count, 3);
        return;
    }
    int j = 0;
    if (touched <= wide_bytes) {
        // Every row but one that would end past the screen's last byte.
        const int rows
            = (y + height - 1) * bytes_per_row + first_byte + wide_bytes <= screen_bytes ? height : height - 1;
        const Wide mask = row_mask(touched, x % 4, last_x % 4);
        put_narrow_rows<Action>(screen.row_bytes(y) + first_byte, block, block_bytes, rows, x % 4, mask);
        j = rows;
        block += static_cast<std::ptrdiff_t>(rows) * block_bytes;
    }
    for (; j < height; ++j) {
        put_row<Action>(screen.row_bytes(y + j) + first_byte, block, block_bytes, x % 4, touched, last_x % 4);
        block += block_bytes;
    }
}

} // namespace

void get_block(Screen& screen, SingleReal x1, SingleReal y1, SingleReal x2, SingleReal y2, ImageBlock& store)
{
    screen.require_graphics();
    const ScreenPoint second = screen.convert_point(x2, y2);
    if (!Screen::point_on_screen(second.x, second.y))
        raise(ErrorNumber::IllegalFunctionCall);
    const ScreenPoint first = screen.convert_point(x1, y1);
    if (!Screen::point_on_screen(first.x, first.y))
        raise(ErrorNumber::IllegalFunctionCall);

    const int xmin = std::min(first.x, second.x);
    const int ymin = std::min(first.y, second.y);
    const int width = std::max(first.x, second.x) - xmin + 1;
    const int height = std::max(first.y, second.y) - ymin + 1;
    if (static_cast<std::size_t>(block_size_bytes(width, height)) > image_block_capacity)
        raise(ErrorNumber::IllegalFunctionCall);

    store.bytes[0] = low_byte(width);
    store.bytes[1] = high_byte(width);
    store.bytes[2] = low_byte(height);
    store.bytes[3] = high_byte(height);

    const int block_bytes = bytes_per_block_row(width);
    const int first_byte = xmin / 4;
    const int left = 2 * (xmin % 4);
    const int right = 8 - left;
    const std::uint8_t last_mask = pixels_up_to((width - 1) % 4);
    // The screen bytes the row reads end at the one holding its last pixel.
    const int screen_last = (xmin + width - 1) / 4 - first_byte;
    std::uint8_t* out = store.bytes.data() + header_bytes;
    screen.add_moved_bytes(static_cast<std::uint64_t>(block_bytes * height));
    if (width == screen_width) {
        // Whole screen rows: one copy, with no bits to clear.
        std::memcpy(
            out, screen.row_bytes(ymin), static_cast<std::size_t>(block_bytes) * static_cast<std::size_t>(height));
        return;
    }
    for (int j = 0; j < height; ++j) {
        const std::uint8_t* row = screen.row_bytes(ymin + j) + first_byte;
        if (left == 0) {
            std::memcpy(out, row, static_cast<std::size_t>(block_bytes));
        } else {
            for (int k = 0; k < block_bytes; ++k) {
                const unsigned high = static_cast<unsigned>(row[k]) << left;
                const unsigned low = k + 1 <= screen_last ? static_cast<unsigned>(row[k + 1]) >> right : 0U;
                out[k] = static_cast<std::uint8_t>(high | low);
            }
        }
        out[block_bytes - 1] &= last_mask;
        out += block_bytes;
    }
}

void put_block(Screen& screen, SingleReal x, SingleReal y, const ImageBlock& store, PutAction action)
{
    screen.require_graphics();
    const ScreenPoint at = screen.convert_point(x, y);
    if (!Screen::point_on_screen(at.x, at.y))
        raise(ErrorNumber::IllegalFunctionCall);
    const int width = store.width();
    const int height = store.height();
    // A store without a rectangle, or one whose header claims more rows than
    // the store can hold, is refused like a block that does not fit.
    if (width == 0 || height == 0 || !Screen::point_on_screen(at.x + width - 1, at.y + height - 1)
        || static_cast<std::size_t>(block_size_bytes(width, height)) > image_block_capacity)
        raise(ErrorNumber::IllegalFunctionCall);

    switch (action) {
    case PutAction::Xor: put_rows<XorBytes>(screen, at.x, at.y, store, width, height); return;
    case PutAction::Or: put_rows<OrBytes>(screen, at.x, at.y, store, width, height); return;
    case PutAction::And: put_rows<AndBytes>(screen, at.x, at.y, store, width, height); return;
    case PutAction::Replace: put_rows<ReplaceBytes>(screen, at.x, at.y, store, width, height); return;
    case PutAction::ReplaceInverted: put_rows<ReplaceInvertedBytes>(screen, at.x, at.y, store, width, height); return;
    }
    raise(ErrorNumber::IllegalFunctionCall);
}

} // namespace ormit
