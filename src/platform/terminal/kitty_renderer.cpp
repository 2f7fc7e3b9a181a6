// Frame -> RGB of the picture's pixels in the layout -> base64 -> APC
// commands: a=T (transmit and place) for the whole picture, a=f with r=1
// (edit the image's own frame) and x, y, s, v for a changed rectangle.

#include "platform/terminal/kitty_renderer.hpp"

#include "platform/terminal/escapes.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#ifdef ORMIT_HAS_ZLIB
#include <zlib.h>
#endif

namespace ormit::platform::terminal {

namespace {

// Shows the picture through the terminal's kitty graphics commands, either whole or as edits of
// the image already placed. Both ways run pack, which leaves the encoded pixels of a rectangle in
// m_base64 and returns the key that tells how they are packed, and then send, which wraps m_base64
// in commands. The two share that one buffer, so nothing may pack again between them. Edits name
// the image by its id and so count on draw_picture having sent it before.
constexpr std::string_view command_start = "\x1b_G";
constexpr std::string_view command_end = "\x1b\\";
constexpr std::string_view delete_image = "\x1b_Ga=d,d=I,i=1701,q=2\x1b\\";

void append_key(std::string& out, std::string_view key, int value)
{
    out += ',';
    out += key;
    out += '=';
    append_number(out, value);
}

#ifdef ORMIT_HAS_ZLIB
// Deflate's fixed codes (a block of type 1): the code of each literal or
// length symbol, its bits reversed as they are sent (first bit lowest), and
// its length in bits.
struct FixedCode {
    std::uint16_t bits = 0;
    std::uint8_t length = 0;
};
constexpr std::uint16_t reversed(std::uint32_t code, int length)
{
    std::uint32_t out = 0;
    for (int i = 0; i < length; ++i)
        out |= ((code >> i) & 1U) << (length - 1 - i);
    return static_cast<std::uint16_t>(out);
}
constexpr std::array<FixedCode, 288> fixed_codes = [] {
    std::array<FixedCode, 288> codes {};
    for (std::uint32_t symbol = 0; symbol < 288; ++symbol) {
        const auto [code, length] = symbol < 144 ? std::pair { 0x30 + symbol, 8 }
            : symbol < 256                       ? std::pair { 0x190 + symbol - 144, 9 }
            : symbol < 280                       ? std::pair { symbol - 256, 7 }
                                                 : std::pair { 0xC0 + symbol - 280, 8 };
        codes[symbol] = FixedCode { reversed(code, length), static_cast<std::uint8_t>(length) };
    }
    return codes;
}();
// The first length of each length symbol from 257 on, and its extra bits;
// the same for the distance codes.
constexpr std::array<std::uint16_t, 29> length_bases { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43,
    51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
constexpr std::array<std::uint8_t, 29> length_extra { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4,
    4, 4, 5, 5, 5, 5, 0 };
constexpr std::array<std::uint16_t, 30> distance_bases { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257,
    385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
constexpr std::array<std::uint8_t, 30> distance_extra { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9,
    9, 10, 10, 11, 11, 12, 12, 13, 13 };
// What zlib writes first at its fastest level with a 32 KiB window.
constexpr std::array<std::uint8_t, 2> zlib_header { 0x78, 0x01 };
constexpr int longest_copy = 258;
constexpr std::size_t farthest_copy = 32768;
// The length symbol (less 257) of each length of a copy, 3 to 258.
constexpr std::array<std::uint8_t, longest_copy + 1> length_symbols = [] {
    std::array<std::uint8_t, longest_copy + 1> symbols {};
    std::size_t symbol = 0;
    for (int length = 3; length <= longest_copy; ++length) {
        while (symbol + 1 < length_bases.size() && length_bases[symbol + 1] <= length)
            ++symbol;
        symbols[static_cast<std::size_t>(length)] = static_cast<std::uint8_t>(symbol);
    }
    return symbols;
}();

// A zlib stream made by hand for a picture enlarged from pixel rows, where
// a general compressor would search for what is known: a row is its runs of
// one colour, each the colour's three bytes and a copy of them from three
// bytes back; a row repeated is a copy of the row before. One block in the
// fixed codes.
class RunDeflater {
public:
    // Begins the stream of rows of row_bytes into out; false when a row is
    // too long to be copied from the one before.
    bool begin(std::size_t row_bytes, std::vector<std::uint8_t>& out)
    {
        if (row_bytes == 0 || row_bytes > farthest_copy)
            return false;
        m_out = &out;
        m_row_bytes = row_bytes;
        m_bits = 0;
        m_count = 0;
        m_row_distance = distance_code(row_bytes);
        m_pixel_distance = distance_code(3);
        out.assign(zlib_header.begin(), zlib_header.end());
        put(1, 1); // the last block
        put(1, 2); // in the fixed codes
        return true;
    }
    // A row of count pixels of the palette's colours.
    void row(const std::uint8_t* indices, std::size_t count, const std::vector<Rgb>& palette)
    {
        for (std::size_t x = 0; x < count;) {
            std::size_t end = x + 1;
            while (end < count && indices[end] == indices[x])
                ++end;
            const Rgb rgb = palette[indices[x]];
            literal(rgb.r);
            literal(rgb.g);
            literal(rgb.b);
            if (end - x > 1)
                copy((end - x - 1) * 3, m_pixel_distance);
            x = end;
        }
    }
    // The row before again.
    void repeat_row() { copy(m_row_bytes, m_row_distance); }
    // Ends the stream with the checksum of the bytes it holds.
    void finish(unsigned long adler)
    {
        symbol(256);
        if (m_count > 0)
            put(0, 8 - m_count);
        for (int shift = 24; shift >= 0; shift -= 8)
            m_out->push_back(static_cast<std::uint8_t>(adler >> shift));
    }

private:
    struct Distance {
        std::uint32_t code = 0;
        std::uint32_t extra = 0;
        int extra_bits = 0;
    };
    static Distance distance_code(std::size_t distance)
    {
        std::size_t code = distance_bases.size() - 1;
        while (distance_bases[code] > distance)
            --code;
        return Distance { reversed(static_cast<std::uint32_t>(code), 5),
            static_cast<std::uint32_t>(distance - distance_bases[code]), distance_extra[code] };
    }
    void put(std::uint32_t bits, int count)
    {
        m_bits |= static_cast<std::uint64_t>(bits) << m_count;
        m_count += count;
        while (m_count >= 8) {
            m_out->push_back(static_cast<std::uint8_t>(m_bits));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    void symbol(std::size_t value) { put(fixed_codes[value].bits, fixed_codes[value].length); }
    void literal(std::uint8_t byte) { symbol(byte); }
    // Copies of at most the longest length, none shorter than three.
    void copy(std::size_t length, const Distance& distance)
    {
        while (length > 0) {
            std::size_t piece = std::min<std::size_t>(length, longest_copy);
            if (length - piece > 0 && length - piece < 3)
                piece = length - 3;
            const std::size_t code = length_symbols[piece];
            symbol(257 + code);
            put(static_cast<std::uint32_t>(piece - length_bases[code]), length_extra[code]);
            put(distance.code, 5);
            put(distance.extra, distance.extra_bits);
            length -= piece;
        }
    }

    std::vector<std::uint8_t>* m_out = nullptr;
    std::size_t m_row_bytes = 0;
    Distance m_row_distance;
    Distance m_pixel_distance;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};
#endif

} // namespace

void append_base64(std::string& out, std::span<const std::uint8_t> bytes)
{
    static constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    // Three bytes make four digits of 6 bits: 77, 97, 110 give 19, 22, 5, 46, which is "TWFu". The
    // top digit needs no mask, as value is below 2^24.
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned value = (unsigned { bytes[i] } << 16) | (unsigned { bytes[i + 1] } << 8) | bytes[i + 2];
        out += digits[value >> 18];
        out += digits[(value >> 12) & 63];
        out += digits[(value >> 6) & 63];
        out += digits[value & 63];
    }
    // One or two bytes left over are filled up with zero bits and padded to four characters: 77
    // alone gives "TQ==", 77 and 97 give "TWE=".
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const unsigned value = (unsigned { bytes[i] } << 16) | (two ? unsigned { bytes[i + 1] } << 8 : 0U);
        out += digits[value >> 18];
        out += digits[(value >> 12) & 63];
        out += two ? digits[(value >> 6) & 63] : '=';
        out += '=';
    }
}

struct KittyRenderer::Deflater {
#ifdef ORMIT_HAS_ZLIB
    // Raw deflate in zlib's wrapping, put on by hand: the checksum of the
    // pixels is taken as they are made, once for a row repeated, where zlib
    // would go over every byte again.
    z_stream stream {};
    bool ready = false;
    Deflater() { ready = deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater()
    {
        if (ready)
            deflateEnd(&stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    RunDeflater runs;
    // bytes, whose Adler-32 checksum is adler, compressed whole into packed
    // (resized to them) as zlib's stream; false when they could not be.
    bool compress(std::span<const std::uint8_t> bytes, uLong adler, std::vector<std::uint8_t>& packed)
    {
        constexpr std::size_t trailer = 4;
        if (!ready || deflateReset(&stream) != Z_OK)
            return false;
        const uLong bound = deflateBound(&stream, static_cast<uLong>(bytes.size()));
        packed.resize(zlib_header.size() + bound + trailer);
        std::copy(zlib_header.begin(), zlib_header.end(), packed.begin());
        // zlib's input is not const, but deflate only reads it.
        stream.next_in = const_cast<Bytef*>(bytes.data()); // NOLINT(cppcoreguidelines-pro-type-const-cast)
        stream.avail_in = static_cast<uInt>(bytes.size());
        stream.next_out = packed.data() + zlib_header.size();
        stream.avail_out = static_cast<uInt>(bound);
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
            return false;
        std::uint8_t* end = packed.data() + zlib_header.size() + stream.total_out;
        for (int shift = 24; shift >= 0; shift -= 8)
            *end++ = static_cast<std::uint8_t>(adler >> shift);
        packed.resize(static_cast<std::size_t>(end - packed.data()));
        return true;
    }
#endif
};

KittyRenderer::KittyRenderer(ColourDepth depth, bool text_colours)
    : PixelRenderer(depth, text_colours, 0)
    , m_deflater(std::make_unique<Deflater>())
{
}

KittyRenderer::~KittyRenderer() = default;

std::string_view KittyRenderer::give_back_bytes() const { return delete_image; }

void KittyRenderer::remove_picture(std::string& out) { out += delete_image; }

void KittyRenderer::draw_picture(const Frame& frame, std::string& out)
{
    const PixelLayout& at = layout();
    // The cell of the picture's top left corner, then the offset within it.
    out += escapes.csi;
    append_number(out, at.top / at.cell_height + 1);
    out += escapes.separator;
    append_number(out, at.left / at.cell_width + 1);
    out += escapes.move_to_final;
    std::string keys = "a=T,f=24,q=2,C=1";
    append_key(keys, "i", kitty_image_id);
    append_key(keys, "s", at.width);
    append_key(keys, "v", at.height);
    append_key(keys, "X", at.left % at.cell_width);
    append_key(keys, "Y", at.top % at.cell_height);
    keys += pack(frame, Rect { at.left, at.top, at.width, at.height });
    send(keys, out);
}

void KittyRenderer::draw_change(const Frame& frame, Rect changed, std::string& out)
{
    edit(frame, scaled_rect(layout(), frame.dots.height, changed), out);
}

void KittyRenderer::edit(const Frame& frame, Rect area, std::string& out)
{
    const PixelLayout& at = layout();
    const std::string_view packing = pack(frame, area);
    // An edit is never sent in chunks (terminals lose the rectangle of a
    // chunked edit): a rectangle whose pixels take more is sent in halves.
    if (m_base64.size() > kitty_chunk && (area.height > 1 || area.width > 1)) {
        Rect first = area;
        Rect second = area;
        if (area.height > 1) {
            first.height = area.height / 2;
            second = rect_between(area.x, area.y + first.height, area.right(), area.bottom());
        } else {
            first.width = area.width / 2;
            second = rect_between(area.x + first.width, area.y, area.right(), area.bottom());
        }
        edit(frame, first, out);
        edit(frame, second, out);
        return;
    }
    // Replaces the rectangle in the image's own frame (X=1: no blending).
    std::string keys = "a=f,r=1,f=24,X=1,q=2";
    append_key(keys, "i", kitty_image_id);
    append_key(keys, "x", area.x - at.left);
    append_key(keys, "y", area.y - at.top);
    append_key(keys, "s", area.width);
    append_key(keys, "v", area.height);
    keys += packing;
    send(keys, out);
}

std::string_view KittyRenderer::pack(const Frame& frame, Rect area)
{
    const PixelLayout& at = layout();
    // A row of the picture is enlarged and coloured once, then repeated.
    const auto width = static_cast<std::size_t>(area.width);
    const std::size_t row_bytes = width * 3;
    m_rgb.resize(row_bytes * static_cast<std::size_t>(area.height));
    m_indices.resize(width);
#ifdef ORMIT_HAS_ZLIB
    // The checksum of the rows so far, and of the row made last.
    uLong adler = adler32(0, nullptr, 0);
    uLong row_adler = adler;
    const auto row_length = static_cast<z_off_t>(row_bytes);
    RunDeflater& runs = m_deflater->runs;
    const bool by_runs = runs.begin(row_bytes, m_packed);
#endif
    int source_before = -2;
    for (int y = area.y; y < area.bottom(); ++y) {
        std::uint8_t* row = m_rgb.data() + static_cast<std::size_t>(y - area.y) * row_bytes;
        const int source = area_source_row(frame, at, y);
        if (source == source_before) {
            std::copy_n(row - row_bytes, row_bytes, row);
#ifdef ORMIT_HAS_ZLIB
            if (by_runs)
                runs.repeat_row();
#endif
        } else {
            source_before = source;
            area_row(frame, at, y, area.x, area.right(), m_indices.data());
            for (std::size_t x = 0; x < width; ++x) {
                const Rgb rgb = frame.dots.palette[m_indices[x]];
                row[x * 3] = rgb.r;
                row[x * 3 + 1] = rgb.g;
                row[x * 3 + 2] = rgb.b;
            }
#ifdef ORMIT_HAS_ZLIB
            row_adler = adler32(adler32(0, nullptr, 0), row, static_cast<uInt>(row_bytes));
            if (by_runs)
                runs.row(m_indices.data(), width, frame.dots.palette);
#endif
        }
#ifdef ORMIT_HAS_ZLIB
        adler = adler32_combine(adler, row_adler, row_length);
#endif
    }
    m_base64.clear();
#ifdef ORMIT_HAS_ZLIB
    if (by_runs) {
        runs.finish(adler);
        append_base64(m_base64, m_packed);
        return ",o=z";
    }
    if (m_deflater->compress(m_rgb, adler, m_packed)) {
        append_base64(m_base64, m_packed);
        return ",o=z";
    }
#endif
    append_base64(m_base64, m_rgb);
    return "";
}

void KittyRenderer::send(std::string_view keys, std::string& out)
{
    // The first chunk carries the keys, the others only whether more follow.
    std::size_t at_byte = 0;
    bool first = true;
    // The body runs once even for empty data, so a closing m=0 is sent in every case. Chunks cut
    // the encoded text, so kitty_chunk has to be a multiple of 4 to keep base64 groups whole.
    do {
        const std::size_t size = std::min(kitty_chunk, m_base64.size() - at_byte);
        const bool more = at_byte + size < m_base64.size();
        out += command_start;
        if (first)
            out.append(keys).append(",");
        out += more ? "m=1;" : "m=0;";
        out.append(m_base64, at_byte, size);
        out += command_end;
        at_byte += size;
        first = false;
    } while (at_byte < m_base64.size());
}

} // namespace ormit::platform::terminal
