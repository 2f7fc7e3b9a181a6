/*
 * Turns a recorded file back into a Playback: the size of the picture, and for each frame a hash
 * of the whole picture and its delay. A frame in a file may cover only a part of the picture, so
 * each play function works with a full canvas and hands it to add_frame once the frame is drawn on
 * it. Faults in a file are reported as test failures from inside the play functions, which then
 * return what they have read. Callers can therefore compare playbacks of different formats without
 * knowing how the files are built.
 */
#pragma once
// Recordings played back as a viewer sees them: the whole picture after each
// frame (as the hash of its RGB, or in full for short recordings) and the
// frame's delay. Each format is read by its own decoder: giflib for GIF,
// libwebp's animation decoder for WebP, and for animated PNG the small chunk
// reader below (libpng 1.6 knows no APNG chunks), which checks every CRC.

#include "platform/palette.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#ifdef ORMIT_WITH_GIF
#include "support/gif_playback.hpp"
#endif
#ifdef ORMIT_WITH_PNG
#include <zlib.h>
#endif
#ifdef ORMIT_WITH_WEBP
#include <webp/demux.h>
#endif

namespace ormit::platform::playback {

// add_frame is what fills the lists, so hashes and delays_cs have one entry for each frame, at the
// same index. frames is either just as long or, with Keep::Hashes, empty.
struct Playback {
    int width = 0;
    int height = 0;
    std::vector<std::uint64_t> hashes; // of the RGB after each frame
    std::vector<int> delays_cs;
    // The pictures themselves, when asked for.
    std::vector<std::vector<Rgb>> frames;
    int total_cs() const { return std::accumulate(delays_cs.begin(), delays_cs.end(), 0); }
};

inline std::uint64_t hash_of(const std::vector<Rgb>& picture)
{
    // The 64-bit FNV-1a hash: each byte is mixed in by XOR, then multiplied, and the product wraps
    // around as unsigned numbers do. The order of the pixels counts, so a moved dot changes the
    // hash; the width does not enter it and has to be compared separately.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const Rgb rgb : picture) {
        for (const std::uint8_t byte : { rgb.r, rgb.g, rgb.b })
            hash = (hash ^ byte) * 1099511628211ULL;
    }
    return hash;
}

// A picture of 640 by 400 has 256,000 colours against the 8 bytes of a hash, so pictures are kept
// only for short recordings whose pixels a test looks at.
enum class Keep : std::uint8_t { Hashes, Pictures };

inline void add_frame(Playback& out, const std::vector<Rgb>& canvas, int delay_cs, Keep keep)
{
    out.hashes.push_back(hash_of(canvas));
    out.delays_cs.push_back(delay_cs);
    if (keep == Keep::Pictures)
        out.frames.push_back(canvas);
}

#ifdef ORMIT_WITH_GIF
inline Playback play_gif(const std::string& path, Keep keep = Keep::Hashes)
{
    Playback out;
    test::GifCanvas canvas;
    // The callback runs once for each frame, with the canvas as it stands after that frame. The
    // canvas is declared outside the call so that its size can be read afterwards.
    const std::string wrong = test::play_gif(path, canvas,
        [&](const test::GifCanvas& shown, int delay_cs) { add_frame(out, shown.pixels, delay_cs, keep); });
    EXPECT_EQ(wrong, "");
    out.width = canvas.width;
    out.height = canvas.height;
    return out;
}
#endif

#ifdef ORMIT_WITH_PNG
inline std::uint32_t big_endian(const std::uint8_t* bytes)
{
    // Each byte is widened before its shift, as a byte of 128 or more shifted by 24 would not fit
    // a signed int. The bytes 0, 0, 2, 128 give 2 * 256 + 128 = 640.
    return std::uint32_t { bytes[0] } << 24 | std::uint32_t { bytes[1] } << 16 | std::uint32_t { bytes[2] } << 8
        | bytes[3];
}

inline Playback play_png(const std::string& path, Keep keep = Keep::Hashes)
{
    Playback out;
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file { std::istreambuf_iterator<char>(in), {} };
    static constexpr std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) {
        ADD_FAILURE() << path << " is no PNG file";
        return out;
    }
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> alpha;
    std::vector<Rgb> canvas;
    std::uint32_t frames_said = 0;
    // fcTL and fdAT chunks share this one count. A file with fcTL, IDAT, fcTL, fdAT, fcTL numbers
    // them 0, none, 1, 2, 3.
    std::uint32_t next_sequence = 0;
    // The frame being gathered, from its fcTL chunk. A width of 0 means that none is open.
    struct Control {
        std::uint32_t width = 0, height = 0, left = 0, top = 0;
        int delay_cs = 0;
        std::uint8_t blend = 0;
    } control;
    // A frame's compressed bytes may be spread over several chunks; they are joined here and
    // inflated as one stream.
    std::vector<std::uint8_t> data;
    // Draws the gathered frame on the canvas and records it. Nothing marks the end of a frame, so
    // this runs when the next fcTL arrives and once more after the last chunk.
    const auto finish_frame = [&] {
        if (control.width == 0)
            return;
        // Each row starts with a filter byte, followed by one palette index a pixel: 641 bytes for
        // 640 pixels.
        const std::size_t row = control.width + 1;
        std::vector<std::uint8_t> raw(row * control.height);
        // uncompress takes the room available in size and leaves the number of bytes written
        // there, so the comparison below catches a frame with too few rows.
        auto size = static_cast<uLongf>(raw.size());
        EXPECT_EQ(uncompress(raw.data(), &size, data.data(), static_cast<uLong>(data.size())), Z_OK);
        EXPECT_EQ(size, raw.size());
        for (std::uint32_t y = 0; y < control.height; ++y) {
            // Filter 0 means the indices stand as they are, which is why no unfiltering follows.
            EXPECT_EQ(raw[y * row], 0) << "filter";
            for (std::uint32_t x = 0; x < control.width; ++x) {
                const std::uint8_t index = raw[y * row + 1 + x];
                EXPECT_LT(index, palette.size());
                // A tRNS chunk may be shorter than the palette; the entries past its end are
                // opaque.
                const bool clear = index < alpha.size() && alpha[index] == 0;
                // Blend 1 draws over the canvas, so a clear pixel leaves what earlier frames put
                // there. With blend 0 every pixel of the rectangle is replaced.
                if (clear && control.blend == 1)
                    continue;
                canvas[(control.top + y) * static_cast<std::uint32_t>(out.width) + control.left + x]
                    = index < palette.size() ? palette[index] : Rgb {};
            }
        }
        add_frame(out, canvas, control.delay_cs, keep);
        control = Control {};
        data.clear();
    };
    // A chunk is 4 bytes of length, 4 of type, the body and 4 of CRC. The length counts the body
    // alone, hence the 12 here and in the step to the next chunk; a chunk with an empty body is
    // exactly 12 bytes long.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = big_endian(&file[at]);
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const std::uint8_t* body = &file[at + 8];
        // The CRC covers the type and the body but not the length, so the second call carries on
        // from the result of the first.
        EXPECT_EQ(crc32(crc32(0, &file[at + 4], 4), body, length), big_endian(body + length)) << type;
        if (type == "IHDR") {
            out.width = static_cast<int>(big_endian(body));
            out.height = static_cast<int>(big_endian(body + 4));
            // Eight bits a pixel and colour type 3, a palette index: finish_frame relies on both
            // when it reads one byte a pixel.
            EXPECT_EQ(body[8], 8);
            EXPECT_EQ(body[9], 3);
            canvas.assign(static_cast<std::size_t>(out.width * out.height), Rgb {});
        } else if (type == "acTL") {
            frames_said = big_endian(body);
        } else if (type == "PLTE") {
            for (std::uint32_t i = 0; i + 2 < length; i += 3)
                palette.push_back(Rgb { body[i], body[i + 1], body[i + 2] });
        } else if (type == "tRNS") {
            alpha.assign(body, body + length);
        } else if (type == "fcTL") {
            // The open frame has to be drawn before its control values are overwritten.
            finish_frame();
            EXPECT_EQ(big_endian(body), next_sequence++);
            control = Control { big_endian(body + 4), big_endian(body + 8), big_endian(body + 12),
                big_endian(body + 16), 0, body[25] };
            const int numerator = body[20] << 8 | body[21];
            const int denominator = body[22] << 8 | body[23];
            // With a denominator of 100 the numerator is already the delay in hundredths of a
            // second.
            EXPECT_EQ(denominator, 100);
            control.delay_cs = numerator;
            // Dispose 0 leaves the canvas as it is for the next frame, which is why finish_frame
            // never clears it.
            EXPECT_EQ(body[24], 0) << "dispose";
            EXPECT_LE(control.left + control.width, static_cast<std::uint32_t>(out.width));
            EXPECT_LE(control.top + control.height, static_cast<std::uint32_t>(out.height));
        } else if (type == "IDAT") {
            data.insert(data.end(), body, body + length);
        } else if (type == "fdAT") {
            EXPECT_EQ(big_endian(body), next_sequence++);
            // The first 4 bytes of an fdAT body are its sequence number, not compressed data.
            data.insert(data.end(), body + 4, body + length);
        }
        at += 12 + length;
    }
    // No fcTL follows the last frame, so it is still open here.
    finish_frame();
    EXPECT_EQ(frames_said, out.hashes.size());
    return out;
}
#endif

#ifdef ORMIT_WITH_WEBP
inline Playback play_webp(const std::string& path, Keep keep = Keep::Hashes)
{
    Playback out;
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file { std::istreambuf_iterator<char>(in), {} };
    // This only points into file, which therefore has to stay alive until the decoder is deleted.
    const WebPData data { file.data(), file.size() };
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        ADD_FAILURE() << "cannot decode " << path;
        return out;
    }
    WebPAnimInfo info {};
    WebPAnimDecoderGetInfo(decoder, &info);
    out.width = static_cast<int>(info.canvas_width);
    out.height = static_cast<int>(info.canvas_height);
    // A loop count of 0 means that the recording repeats for ever.
    EXPECT_EQ(info.loop_count, 0U);
    // The decoder gives the time at which each frame ends, counted from the start, so a delay is
    // the difference between two ends: ends at 300 and 500 ms make the second frame 20 hundredths
    // long.
    int before_ms = 0;
    std::vector<Rgb> canvas(static_cast<std::size_t>(out.width * out.height));
    while (WebPAnimDecoderHasMoreFrames(decoder) != 0) {
        std::uint8_t* pixels = nullptr;
        int end_ms = 0;
        if (WebPAnimDecoderGetNext(decoder, &pixels, &end_ms) == 0) {
            ADD_FAILURE() << "a frame of " << path << " does not decode";
            break;
        }
        // The decoder owns the pixels and hands out the whole composed picture, so they are copied
        // before the next frame is asked for.
        for (std::size_t i = 0; i < canvas.size(); ++i) {
            EXPECT_EQ(pixels[i * 4 + 3], 255) << "a pixel seen through";
            canvas[i] = Rgb { pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2] };
        }
        // The time has to be whole hundredths of a second, or the division below would lose part
        // of it.
        EXPECT_EQ((end_ms - before_ms) % 10, 0);
        add_frame(out, canvas, (end_ms - before_ms) / 10, keep);
        before_ms = end_ms;
    }
    WebPAnimDecoderDelete(decoder);
    return out;
}
#endif

} // namespace ormit::platform::playback
