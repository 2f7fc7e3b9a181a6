#include "platform/record/record.hpp"

#include "platform/files.hpp"
#include "screen/colours.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ormit::platform {

namespace {

constexpr int min_delay_cs = 2;

// Hundredths of a second on the recording's clock, rounded, so that the
// delays add up to the whole time however the frames fall.
std::int64_t centiseconds(std::int64_t us) { return (us + 5000) / 10000; }

Picture enlarged(const Picture& source, int scale)
{
    Picture out { source.width * scale, source.height * scale, {}, source.palette };
    out.indices.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* from = &source.indices[static_cast<std::size_t>((y / scale) * source.width)];
        std::uint8_t* to = &out.indices[static_cast<std::size_t>(y * out.width)];
        for (int x = 0; x < out.width; ++x)
            to[x] = from[x / scale];
    }
    return out;
}

// 640 dots a row into 320 * scale pixels.
Picture narrowed_text(const Frame& frame, int scale)
{
    const Picture& dots = frame.dots;
    Picture out { screen_width * scale, screen_height * scale, {}, dots.palette };
    out.indices.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const int dot_row = y / scale;
        const std::uint8_t* from = &dots.indices[static_cast<std::size_t>(dot_row * dots.width)];
        std::uint8_t* to = &out.indices[static_cast<std::size_t>(y * out.width)];
        for (int x = 0; x < out.width; ++x) {
            const int first = 2 * x / scale;
            const int last = (2 * (x + 1) + scale - 1) / scale - 1;
            std::uint8_t chosen = from[first];
            for (int dot = first; dot <= last; ++dot) {
                const TextCell cell = frame.cell(dot_row / 8 + 1, dot / 8 + 1);
                if (from[dot] != attribute_background(cell.attribute)) {
                    chosen = from[dot];
                    break;
                }
            }
            to[x] = chosen;
        }
    }
    return out;
}

} // namespace

bool can_record_gif() { return true; }

Picture recorded_picture(const Frame& frame, int scale)
{
    if (frame.dots.width == screen_width)
        return scale == 1 ? frame.dots : enlarged(frame.dots, scale);
    return narrowed_text(frame, scale);
}

// giflib writing into the file as the frames are closed: only the frame
// shown last is kept, however long the recording.
struct GifRecorder::Encoder {
    std::string path;
    std::optional<PendingFile> file;
    GifFileType* gif = nullptr;
    Picture shown; // what a viewer sees after the frames written so far
    std::vector<Rgb> global_colours; // the file's own colour map
    bool failed = false;

    ~Encoder()
    {
        if (gif != nullptr) {
            int error = 0;
            EGifCloseFile(gif, &error);
        }
    }

    static int write(GifFileType* gif_file, const GifByteType* data, int length)
    {
        auto* self = static_cast<Encoder*>(gif_file->UserData);
        return static_cast<int>(std::fwrite(data, 1, static_cast<std::size_t>(length), self->file->stream()));
    }

    static ColorMapObject* colour_map(const std::vector<Rgb>& palette)
    {
        int size = 2;
        while (size < static_cast<int>(palette.size()))
            size *= 2;
        std::vector<GifColorType> colours(static_cast<std::size_t>(size), GifColorType { 0, 0, 0 });
        for (std::size_t i = 0; i < palette.size(); ++i)
            colours[i] = GifColorType { palette[i].r, palette[i].g, palette[i].b };
        return GifMakeMapObject(size, colours.data());
    }

    // Throws PlatformError when the file cannot be made.
    bool open(int width, int height, const Palette& palette)
    {
        file.emplace(path);
        int error = 0;
        gif = EGifOpen(this, &Encoder::write, &error);
        if (gif == nullptr)
            return false;
        EGifSetGifVersion(gif, true);
        global_colours.assign(palette.begin(), palette.end());
        ColorMapObject* global = colour_map(global_colours);
        bool ok = global != nullptr && EGifPutScreenDesc(gif, width, height, 8, 0, global) == GIF_OK;
        GifFreeMapObject(global);
        // Played in a loop for ever.
        static constexpr GifByteType loop[] = { 1, 0, 0 };
        ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK
            && EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK
            && EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
        return ok;
    }

    // The smallest rectangle holding every pixel that changes; the whole
    // picture when the colours changed.
    struct Area {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
    };
    Area changed_area(const Picture& picture) const
    {
        if (shown.indices.empty() || shown.palette != picture.palette)
            return Area { 0, 0, picture.width, picture.height };
        int left = picture.width, right = -1, top = picture.height, bottom = -1;
        for (int y = 0; y < picture.height; ++y) {
            const auto row = static_cast<std::size_t>(y * picture.width);
            for (int x = 0; x < picture.width; ++x) {
                if (picture.indices[row + static_cast<std::size_t>(x)]
                    != shown.indices[row + static_cast<std::size_t>(x)]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (right < 0)
            return Area { 0, 0, 1, 1 }; // nothing changed, but the delay must be written
        return Area { left, top, right - left + 1, bottom - top + 1 };
    }

    bool add(const Picture& picture, const Palette& palette, int delay_cs)
    {
        if (gif == nullptr && !open(picture.width, picture.height, palette))
            return false;
        const Area area = changed_area(picture);
        GraphicsControlBlock control {};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = std::min(delay_cs, 65535);
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4] {};
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK)
            return false;
        const bool own_colours = picture.palette != global_colours;
        ColorMapObject* local = own_colours ? colour_map(picture.palette) : nullptr;
        if (local == nullptr && gif->Image.ColorMap != nullptr) {
            // giflib drops the copy of the last frame's own colours without
            // freeing it when a frame without its own comes next.
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        bool ok = (!own_colours || local != nullptr)
            && EGifPutImageDesc(gif, area.left, area.top, area.width, area.height, false, local) == GIF_OK;
        GifFreeMapObject(local);
        std::vector<GifPixelType> line(static_cast<std::size_t>(area.width));
        for (int y = area.top; ok && y < area.top + area.height; ++y) {
            std::memcpy(
                line.data(), &picture.indices[static_cast<std::size_t>(y * picture.width + area.left)], line.size());
            ok = EGifPutLine(gif, line.data(), area.width) == GIF_OK;
        }
        shown = picture;
        return ok;
    }

    bool close()
    {
        if (gif == nullptr)
            return true;
        int error = 0;
        const bool ok = EGifCloseFile(gif, &error) == GIF_OK;
        gif = nullptr;
        return ok;
    }
};

GifRecorder::GifRecorder(std::string path, int scale)
    : m_path(std::move(path))
    , m_scale(std::clamp(scale, 1, max_record_scale))
    , m_encoder(std::make_unique<Encoder>())
{
    m_encoder->path = m_path;
}

GifRecorder::~GifRecorder() = default;

void GifRecorder::fail(const std::string& message)
{
    if (!m_encoder->failed)
        m_failures.push_back(message);
    m_encoder->failed = true;
}

std::int64_t GifRecorder::end_of_pending(std::int64_t now_us)
{
    const std::int64_t held_until = m_pending->start_us + static_cast<std::int64_t>(key_wait_hold_us);
    if (m_pending->key_awaited && now_us < held_until) {
        m_shift_us += held_until - now_us;
        return held_until;
    }
    return now_us;
}

void GifRecorder::emit(int delay_cs)
{
    if (m_encoder->failed)
        return;
    try {
        if (!m_encoder->add(m_pending->picture, m_palette, delay_cs))
            fail("cannot write the recording " + m_path + ": " + std::strerror(errno != 0 ? errno : EIO));
    } catch (const PlatformError& error) {
        fail(error.what());
    }
}

void GifRecorder::presented(const Frame& frame, EmulatedUs at)
{
    if (m_finished)
        return;
    const bool repeat = frame.number == m_last_frame || !frame.picture_changed;
    m_last_frame = frame.number;
    if (m_pending && repeat)
        return;
    m_palette = frame.palette;
    const std::int64_t now_us = static_cast<std::int64_t>(at) + m_shift_us;
    if (!m_pending) {
        m_pending = Pending { recorded_picture(frame, m_scale), now_us, false };
        return;
    }
    const std::int64_t end_us = end_of_pending(now_us);
    const std::int64_t delay_cs = centiseconds(end_us) - centiseconds(m_pending->start_us);
    if (delay_cs >= min_delay_cs) {
        emit(static_cast<int>(delay_cs));
        m_pending = Pending { recorded_picture(frame, m_scale), end_us, false };
    } else {
        // Too short to be seen: the new screen takes this frame's place.
        m_pending->picture = recorded_picture(frame, m_scale);
        m_pending->key_awaited = false;
    }
}

void GifRecorder::key_awaited(const Frame& frame, EmulatedUs at)
{
    if (m_finished)
        return;
    presented(frame, at);
    m_pending->key_awaited = true;
}

void GifRecorder::close_last(std::int64_t now_us)
{
    if (m_pending) {
        const std::int64_t end_us = end_of_pending(now_us);
        emit(static_cast<int>(
            std::max<std::int64_t>(min_delay_cs, centiseconds(end_us) - centiseconds(m_pending->start_us))));
        m_pending.reset();
    }
    m_finished = true;
    if (!m_encoder->failed && !m_encoder->close())
        fail("cannot encode the recording for " + m_path);
}

void GifRecorder::program_ends(const Frame& frame, EmulatedUs at)
{
    if (m_finished)
        return;
    presented(frame, at);
    close_last(static_cast<std::int64_t>(at) + m_shift_us);
}

void GifRecorder::finish()
{
    if (!m_finished)
        close_last(m_pending ? m_pending->start_us : 0);
    if (m_encoder->failed)
        return;
    if (!m_encoder->file) {
        fail("nothing was shown to record in " + m_path);
        return;
    }
    try {
        m_encoder->file->commit();
    } catch (const PlatformError& error) {
        fail(error.what());
    }
}

} // namespace ormit::platform
