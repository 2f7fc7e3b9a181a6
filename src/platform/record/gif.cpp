// GIF frames through giflib. The file's colour table holds the colours in
// the order the recording first uses them, so that a frame of few colours
// needs few bits a pixel; the table is written again at the end, once every
// colour is known. Each frame's transparent index is one its opaque pixels
// do not use.
//
// giflib encodes into memory and each frame goes to the file whole, followed
// by the trailer, which the next frame overwrites; the colour table is
// written again whenever a frame brings new colours. So the file as it
// stands when the program is killed is a whole animation of the frames so
// far, in their colours.

#include "platform/record/writer.hpp"

#include "platform/error.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace ormit::platform {

namespace {

constexpr int table_size = 32; // 16 colours, room for a transparent index
constexpr long colour_table_offset = 13; // after the header and the screen descriptor

class GifWriter final : public RecordWriter {
public:
    GifWriter(std::FILE* file, int width, int height, const Palette& palette)
        : m_file(file)
        , m_palette(palette)
    {
        m_index_of.fill(-1);
        int error = 0;
        m_gif = EGifOpen(this, &GifWriter::write, &error);
        if (m_gif == nullptr)
            throw PlatformError(GifErrorString(error));
        EGifSetGifVersion(m_gif, true);
        std::array<GifColorType, table_size> colours {};
        ColorMapObject* table = GifMakeMapObject(table_size, colours.data());
        bool ok = table != nullptr && EGifPutScreenDesc(m_gif, width, height, 8, 0, table) == GIF_OK;
        GifFreeMapObject(table);
        // Played in a loop for ever.
        static constexpr GifByteType loop[] = { 1, 0, 0 };
        ok = ok && EGifPutExtensionLeader(m_gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK
            && EGifPutExtensionBlock(m_gif, 11, "NETSCAPE2.0") == GIF_OK
            && EGifPutExtensionBlock(m_gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(m_gif) == GIF_OK;
        if (!ok)
            fail();
        write_encoded();
    }

    ~GifWriter() override
    {
        if (m_gif != nullptr) {
            int error = 0;
            EGifCloseFile(m_gif, &error);
        }
    }
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    void add(const Rect& rect, const std::uint8_t* pixels, int delay_cs) override
    {
        const int colours_before = m_colours;
        // Local copies: a store of a byte could alias the rectangle, which
        // would have its fields read again every pixel.
        const int width = rect.width;
        const int height = rect.height;
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        // Which colour numbers the frame has, transparent_pixel last: a bit
        // each, gathered in four words at once that no store depends on.
        std::array<std::uint32_t, 4> found {};
        std::size_t i = 0;
        for (; i + 4 <= count; i += 4) {
            found[0] |= 1U << pixels[i];
            found[1] |= 1U << pixels[i + 1];
            found[2] |= 1U << pixels[i + 2];
            found[3] |= 1U << pixels[i + 3];
        }
        for (; i < count; ++i)
            found[0] |= 1U << pixels[i];
        const std::uint32_t seen = found[0] | found[1] | found[2] | found[3];
        std::array<bool, 17> used {};
        for (std::size_t colour = 0; colour < used.size(); ++colour)
            used[colour] = (seen >> colour & 1U) != 0;
        const bool any_transparent = used[transparent_pixel];
        std::array<bool, table_size> index_used {};
        int highest = 1;
        for (std::size_t colour = 0; colour < 16; ++colour) {
            if (!used[colour])
                continue;
            if (m_index_of[colour] < 0)
                m_index_of[colour] = m_colours++;
            index_used[static_cast<std::size_t>(m_index_of[colour])] = true;
            highest = std::max(highest, m_index_of[colour]);
        }
        int transparent = NO_TRANSPARENT_COLOR;
        if (any_transparent) {
            transparent = 0;
            while (index_used[static_cast<std::size_t>(transparent)])
                ++transparent;
            highest = std::max(highest, transparent);
        }
        GraphicsControlBlock control {};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = delay_cs;
        control.TransparentColor = transparent;
        GifByteType extension[4] {};
        EGifGCBToExtension(&control, extension);
        // giflib sizes the codes by the colour table of the frame, or of the
        // file when the frame has none: the file's table says how many bits
        // this frame's indices need (its entries are already written).
        int bits = 1;
        while ((1 << bits) <= highest)
            ++bits;
        m_gif->SColorMap->BitsPerPixel = bits;
        if (EGifPutExtension(m_gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK
            || EGifPutImageDesc(m_gif, rect.x, rect.y, rect.width, rect.height, false, nullptr) != GIF_OK)
            fail();
        std::array<GifPixelType, 17> index_of {};
        for (std::size_t colour = 0; colour < 16; ++colour)
            index_of[colour] = static_cast<GifPixelType>(std::max(0, m_index_of[colour]));
        index_of[transparent_pixel] = static_cast<GifPixelType>(std::max(0, transparent));
        m_line.resize(static_cast<std::size_t>(width));
        // Through local pointers: a store into the line could alias the
        // vector's own pointer and would have it read again every pixel.
        GifPixelType* const line = m_line.data();
        const GifPixelType* const table = index_of.data();
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* from = pixels + static_cast<std::ptrdiff_t>(y) * width;
            for (int x = 0; x < width; ++x)
                line[x] = table[from[x]];
            if (EGifPutLine(m_gif, line, width) != GIF_OK)
                fail();
        }
        write_encoded();
        static constexpr std::uint8_t trailer = ';';
        write_bytes(m_file, &trailer, 1);
        if (m_colours != colours_before)
            write_colour_table();
        if (std::fseek(m_file, -1, SEEK_END) != 0)
            throw PlatformError(std::strerror(errno));
    }

    void close() override
    {
        int error = 0;
        const int result = EGifCloseFile(m_gif, &error);
        m_gif = nullptr;
        if (result != GIF_OK)
            fail(error);
        write_encoded();
        write_colour_table();
    }

private:
    // The colour table as far as the colours have their indices, and back
    // to the end of the file.
    void write_colour_table()
    {
        std::array<std::uint8_t, table_size * 3> table {};
        for (std::size_t colour = 0; colour < 16; ++colour) {
            if (m_index_of[colour] < 0)
                continue;
            const Rgb rgb = m_palette[colour];
            const auto at = static_cast<std::size_t>(m_index_of[colour]) * 3;
            table[at] = rgb.r;
            table[at + 1] = rgb.g;
            table[at + 2] = rgb.b;
        }
        if (std::fseek(m_file, colour_table_offset, SEEK_SET) != 0)
            throw PlatformError(std::strerror(errno));
        write_bytes(m_file, table.data(), table.size());
        if (std::fseek(m_file, 0, SEEK_END) != 0)
            throw PlatformError(std::strerror(errno));
    }

    static int write(GifFileType* gif, const GifByteType* data, int length)
    {
        auto* self = static_cast<GifWriter*>(gif->UserData);
        try {
            self->m_encoded.insert(self->m_encoded.end(), data, data + length);
        } catch (...) {
            return 0; // giflib reports the write as failed
        }
        return length;
    }

    void write_encoded()
    {
        write_bytes(m_file, m_encoded.data(), m_encoded.size());
        m_encoded.clear();
    }

    [[noreturn]] void fail(int error = 0) const
    {
        if (std::ferror(m_file) != 0)
            throw PlatformError(std::strerror(errno != 0 ? errno : EIO));
        throw PlatformError(GifErrorString(error != 0 ? error
                : m_gif != nullptr                    ? m_gif->Error
                                                      : E_GIF_ERR_WRITE_FAILED));
    }

    std::FILE* m_file;
    Palette m_palette;
    GifFileType* m_gif = nullptr;
    // The table index of each colour number; -1 until first used.
    std::array<int, 16> m_index_of {};
    int m_colours = 0;
    std::vector<GifPixelType> m_line;
    // What giflib encoded that is not in the file yet.
    std::vector<GifByteType> m_encoded;
};

} // namespace

bool can_write_gif_recording() { return true; }

std::unique_ptr<RecordWriter> make_gif_writer(std::FILE* file, int width, int height, const Palette& palette)
{
    return std::make_unique<GifWriter>(file, width, height, palette);
}

} // namespace ormit::platform
