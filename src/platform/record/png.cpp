// Animated PNG: the chunks that libpng 1.6 cannot write (acTL, fcTL, fdAT)
// around frames that zlib compresses in memory, one frame at a time. The
// indices are the colour numbers, 8 bits a pixel, and index 16 is the
// transparent one. After every frame the file ends in IEND, which the next
// frame overwrites, and acTL holds the number of frames so far, so that the
// file as it stands when the program is killed is a whole animation.

#include "platform/record/writer.hpp"

#include "platform/error.hpp"

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace ormit::platform {

namespace {

// The constructor writes everything that precedes the frames, each add appends a control chunk and
// a data chunk, and close ends the file and goes back to fill in the frame count. All chunks pass
// through one method that wraps their data in length, type and checksum. The file must be
// seekable, and until close has run it has no end chunk and a frame count of zero. The frame and
// sequence counters carry the numbering from one add to the next.
constexpr long animation_chunk_offset = 8 + 12 + 13; // after the signature and IHDR
constexpr int delays_per_second = 100;

// Most significant byte first, as PNG stores integers: 640 becomes 00 00 02 80.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Only the low 16 bits are kept, so a delay must not exceed 65535.
void put_u16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

class PngWriter final : public RecordWriter {
public:
    PngWriter(std::FILE* file, int width, int height, const Palette& palette)
        : m_file(file)
        , m_width(static_cast<std::uint32_t>(width))
        , m_height(static_cast<std::uint32_t>(height))
    {
        static constexpr std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
        write_bytes(m_file, signature, sizeof signature);
        std::vector<std::uint8_t> header;
        put_u32(header, m_width);
        put_u32(header, m_height);
        header.insert(header.end(), { 8, 3, 0, 0, 0 }); // 8-bit indices, deflate, no interlace
        chunk("IHDR", header);
        // Holds the place with a count of zero. It must directly follow IHDR, because close
        // overwrites it at a fixed offset.
        chunk("acTL", animation_control());
        std::vector<std::uint8_t> colours;
        for (const Rgb rgb : palette)
            colours.insert(colours.end(), { rgb.r, rgb.g, rgb.b });
        // Entry 16, whose alpha of 0 in tRNS keeps this black from showing.
        colours.insert(colours.end(), { 0, 0, 0 });
        chunk("PLTE", colours);
        std::vector<std::uint8_t> alpha(16, 255);
        alpha.push_back(0);
        chunk("tRNS", alpha);
    }

    void add(const Rect& rect, const std::uint8_t* pixels, int delay_cs) override
    {
        const bool first = m_frames == 0;
        std::vector<std::uint8_t> control;
        put_u32(control, m_sequence++);
        put_u32(control, static_cast<std::uint32_t>(rect.width));
        put_u32(control, static_cast<std::uint32_t>(rect.height));
        put_u32(control, static_cast<std::uint32_t>(rect.x));
        put_u32(control, static_cast<std::uint32_t>(rect.y));
        put_u16(control, static_cast<std::uint32_t>(delay_cs));
        put_u16(control, delays_per_second);
        control.push_back(0); // nothing disposed: the next frame is drawn over this one
        control.push_back(first ? 0 : 1); // the first frame replaces, the others blend
        chunk("fcTL", control);

        // Each row after its filter byte (none).
        const auto row = static_cast<std::size_t>(rect.width);
        m_raw.resize((row + 1) * static_cast<std::size_t>(rect.height));
        for (int y = 0; y < rect.height; ++y) {
            std::uint8_t* out = &m_raw[static_cast<std::size_t>(y) * (row + 1)];
            out[0] = 0;
            std::memcpy(out + 1, pixels + static_cast<std::size_t>(y) * row, row);
        }
        uLongf size = compressBound(static_cast<uLong>(m_raw.size()));
        m_data.resize((first ? 0 : 4) + static_cast<std::size_t>(size));
        if (!first) {
            const std::uint32_t sequence = m_sequence++;
            for (int i = 0; i < 4; ++i)
                m_data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sequence >> (24 - 8 * i));
        }
        if (compress2(m_data.data() + (first ? 0 : 4), &size, m_raw.data(), static_cast<uLong>(m_raw.size()), 9)
            != Z_OK)
            throw PlatformError("cannot compress a frame");
        m_data.resize((first ? 0 : 4) + static_cast<std::size_t>(size));
        chunk(first ? "IDAT" : "fdAT", m_data);
        ++m_frames;
        const long end = std::ftell(m_file);
        if (end < 0)
            throw PlatformError(std::strerror(errno));
        end_file();
        if (std::fseek(m_file, end, SEEK_SET) != 0)
            throw PlatformError(std::strerror(errno));
    }

    void close() override { end_file(); }

private:
    // IEND where the file is, and the number of frames in acTL.
    void end_file()
    {
        chunk("IEND", {});
        if (std::fseek(m_file, animation_chunk_offset, SEEK_SET) != 0)
            throw PlatformError(std::strerror(errno));
        chunk("acTL", animation_control());
        if (std::fseek(m_file, 0, SEEK_END) != 0)
            throw PlatformError(std::strerror(errno));
    }

    std::vector<std::uint8_t> animation_control() const
    {
        std::vector<std::uint8_t> out;
        put_u32(out, m_frames);
        put_u32(out, 0); // played in a loop for ever
        return out;
    }

    // The length counts the data alone, while the checksum covers type and data.
    void chunk(const char* type, const std::vector<std::uint8_t>& data)
    {
        std::vector<std::uint8_t> head;
        put_u32(head, static_cast<std::uint32_t>(data.size()));
        head.insert(head.end(), type, type + 4);
        uLong crc = crc32(0, head.data() + 4, 4);
        // Given a null pointer, which an empty vector may return, crc32 would start afresh and
        // lose the type's checksum.
        if (!data.empty())
            crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
        std::vector<std::uint8_t> tail;
        put_u32(tail, static_cast<std::uint32_t>(crc));
        write_bytes(m_file, head.data(), head.size());
        write_bytes(m_file, data.data(), data.size());
        write_bytes(m_file, tail.data(), tail.size());
    }

    // Not closed here; it must stay open until close returns.
    std::FILE* m_file;
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::uint32_t m_frames = 0;
    std::uint32_t m_sequence = 0;
    // Both buffers are kept between frames to reuse their memory.
    std::vector<std::uint8_t> m_raw;
    std::vector<std::uint8_t> m_data;
};

} // namespace

bool can_write_png_recording() { return true; }

std::unique_ptr<RecordWriter> make_png_writer(std::FILE* file, int width, int height, const Palette& palette)
{
    return std::make_unique<PngWriter>(file, width, height, palette);
}

} // namespace ormit::platform
