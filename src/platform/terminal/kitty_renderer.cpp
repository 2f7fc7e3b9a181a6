// Frame -> RGB of the picture's pixels in the layout -> base64 -> APC
// commands: a=T (transmit and place) for the whole picture, a=f with r=1
// (edit the image's own frame) and x, y, s, v for a changed rectangle.

#include "platform/terminal/kitty_renderer.hpp"

#include "platform/terminal/escapes.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#ifdef ORMIT_HAS_ZLIB
#include <zlib.h>
#endif

namespace ormit::platform::terminal {

namespace {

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

} // namespace

void append_base64(std::string& out, std::span<const std::uint8_t> bytes)
{
    static constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned value = (unsigned { bytes[i] } << 16) | (unsigned { bytes[i + 1] } << 8) | bytes[i + 2];
        out += digits[value >> 18];
        out += digits[(value >> 12) & 63];
        out += digits[(value >> 6) & 63];
        out += digits[value & 63];
    }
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
    // bytes, whose Adler-32 checksum is adler, compressed whole into packed
    // (resized to them) as zlib's stream; false when they could not be.
    bool compress(std::span<const std::uint8_t> bytes, uLong adler, std::vector<std::uint8_t>& packed)
    {
        // What zlib writes first at its fastest level with a 32 KiB window.
        constexpr std::array<std::uint8_t, 2> header { 0x78, 0x01 };
        constexpr std::size_t trailer = 4;
        if (!ready || deflateReset(&stream) != Z_OK)
            return false;
        const uLong bound = deflateBound(&stream, static_cast<uLong>(bytes.size()));
        packed.resize(header.size() + bound + trailer);
        std::copy(header.begin(), header.end(), packed.begin());
        // zlib's input is not const, but deflate only reads it.
        stream.next_in = const_cast<Bytef*>(bytes.data()); // NOLINT(cppcoreguidelines-pro-type-const-cast)
        stream.avail_in = static_cast<uInt>(bytes.size());
        stream.next_out = packed.data() + header.size();
        stream.avail_out = static_cast<uInt>(bound);
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
            return false;
        std::uint8_t* end = packed.data() + header.size() + stream.total_out;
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
#endif
    int source_before = -2;
    for (int y = area.y; y < area.bottom(); ++y) {
        std::uint8_t* row = m_rgb.data() + static_cast<std::size_t>(y - area.y) * row_bytes;
        const int source = area_source_row(frame, at, y);
        if (source == source_before) {
            std::copy_n(row - row_bytes, row_bytes, row);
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
#endif
        }
#ifdef ORMIT_HAS_ZLIB
        adler = adler32_combine(adler, row_adler, row_length);
#endif
    }
    m_base64.clear();
#ifdef ORMIT_HAS_ZLIB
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
