// Lossless WebP: each frame encoded on its own by libwebp, in the animation
// container written here (RIFF, VP8X, ANIM, one ANMF a frame), so that a
// frame goes to the file as soon as it is made. ANMF places a frame at even
// offsets only: a rectangle starting on an odd pixel grows by a transparent
// column or row. The RIFF size is written again after every frame, so that
// the file as it stands when the program is killed is a whole animation of
// the frames so far.

#include "platform/record/writer.hpp"

#include "platform/error.hpp"

#include <webp/encode.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace ormit::platform {

namespace {

constexpr long riff_size_offset = 4;

void put_u24(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 24; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

class WebpWriter final : public RecordWriter {
public:
    WebpWriter(std::FILE* file, int width, int height, const Palette& palette)
        : m_file(file)
    {
        for (std::size_t i = 0; i < palette.size(); ++i)
            m_argb[i] = 0xFF000000U | static_cast<std::uint32_t>(palette[i].r) << 16
                | static_cast<std::uint32_t>(palette[i].g) << 8 | palette[i].b;
        m_argb[transparent_pixel] = 0;
        if (WebPConfigInit(&m_config) == 0 || WebPConfigLosslessPreset(&m_config, 5) == 0)
            throw PlatformError("cannot set up the WebP encoder");
        m_config.exact = 0; // what lies under a transparent pixel may change
        std::vector<std::uint8_t> head { 'R', 'I', 'F', 'F' };
        put_u32(head, 0);
        head.insert(head.end(), { 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X' });
        put_u32(head, 10);
        head.insert(head.end(), { 0x12, 0, 0, 0 }); // alpha, animation
        put_u24(head, static_cast<std::uint32_t>(width - 1));
        put_u24(head, static_cast<std::uint32_t>(height - 1));
        head.insert(head.end(), { 'A', 'N', 'I', 'M' });
        put_u32(head, 6);
        head.insert(head.end(), { 0, 0, 0, 0, 0, 0 }); // background, played in a loop for ever
        write_bytes(m_file, head.data(), head.size());
#if defined(__GLIBC__)
        // The encoder takes several megabytes for each frame and gives them
        // back when it is done; kept by the heap rather than unmapped or
        // trimmed, they are not faulted in afresh for the next frame.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
        WebPMemoryWriterInit(&m_memory);
        if (WebPPictureInit(&m_canvas) == 0)
            throw PlatformError("cannot set up a WebP frame");
        m_canvas.use_argb = 1;
        m_canvas.width = width;
        m_canvas.height = height;
        if (WebPPictureAlloc(&m_canvas) == 0)
            throw PlatformError("no memory for a WebP frame");
    }

    ~WebpWriter() override
    {
        WebPPictureFree(&m_canvas);
        WebPMemoryWriterClear(&m_memory);
    }
    WebpWriter(const WebpWriter&) = delete;
    WebpWriter& operator=(const WebpWriter&) = delete;

    void add(const Rect& given, const std::uint8_t* pixels, int delay_cs) override
    {
        Rect rect = given;
        const int dx = rect.x % 2;
        const int dy = rect.y % 2;
        rect.x -= dx;
        rect.y -= dy;
        rect.width += dx;
        rect.height += dy;

        // A view of the one picture kept for every frame, whose rows are as
        // long as the recording's.
        WebPPicture picture;
        if (WebPPictureView(&m_canvas, rect.x, rect.y, rect.width, rect.height, &picture) == 0)
            throw PlatformError("cannot set up a WebP frame");
        for (int y = 0; y < rect.height; ++y) {
            std::uint32_t* out = picture.argb + static_cast<std::ptrdiff_t>(y) * picture.argb_stride;
            if (y < dy) {
                std::fill_n(out, rect.width, 0U);
                continue;
            }
            const std::uint8_t* from = pixels + static_cast<std::ptrdiff_t>(y - dy) * given.width;
            if (dx != 0)
                *out++ = 0;
            for (int x = 0; x < given.width; ++x)
                out[x] = m_argb[from[x]];
        }
        // The encoded frame goes into memory kept from frame to frame.
        m_memory.size = 0;
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &m_memory;
        const bool ok = WebPEncode(&m_config, &picture) != 0;
        WebPPictureFree(&picture); // a view: frees nothing of the kept picture
        if (!ok)
            throw PlatformError("cannot encode a WebP frame");
        const WebPMemoryWriter& memory = m_memory;
        // The chunks of the image after RIFF, its size and WEBP.
        constexpr std::size_t riff_head = 12;
        const std::size_t image_size = memory.size > riff_head ? memory.size - riff_head : 0;
        std::vector<std::uint8_t> frame { 'A', 'N', 'M', 'F' };
        put_u32(frame, static_cast<std::uint32_t>(16 + image_size));
        put_u24(frame, static_cast<std::uint32_t>(rect.x / 2));
        put_u24(frame, static_cast<std::uint32_t>(rect.y / 2));
        put_u24(frame, static_cast<std::uint32_t>(rect.width - 1));
        put_u24(frame, static_cast<std::uint32_t>(rect.height - 1));
        put_u24(frame, static_cast<std::uint32_t>(delay_cs) * 10);
        frame.push_back(m_first ? 0x02 : 0x00); // the first frame is not blended, nothing is disposed
        m_first = false;
        write_bytes(m_file, frame.data(), frame.size());
        write_bytes(m_file, memory.mem + riff_head, image_size);
        write_riff_size();
    }

    void close() override { write_riff_size(); }

private:
    void write_riff_size()
    {
        const long size = std::ftell(m_file);
        if (size < 0 || std::fseek(m_file, riff_size_offset, SEEK_SET) != 0)
            throw PlatformError(std::strerror(errno));
        std::vector<std::uint8_t> riff_size;
        put_u32(riff_size, static_cast<std::uint32_t>(size - 8));
        write_bytes(m_file, riff_size.data(), riff_size.size());
        if (std::fseek(m_file, 0, SEEK_END) != 0)
            throw PlatformError(std::strerror(errno));
    }

    std::FILE* m_file;
    std::array<std::uint32_t, 17> m_argb {};
    WebPConfig m_config {};
    // The whole recording's picture, of which each frame is a view, and
    // the memory each frame is encoded into: kept, not made for each frame.
    WebPPicture m_canvas {};
    WebPMemoryWriter m_memory {};
    bool m_first = true;
};

} // namespace

bool can_write_webp_recording() { return true; }

std::unique_ptr<RecordWriter> make_webp_writer(std::FILE* file, int width, int height, const Palette& palette)
{
    return std::make_unique<WebpWriter>(file, width, height, palette);
}

} // namespace ormit::platform
