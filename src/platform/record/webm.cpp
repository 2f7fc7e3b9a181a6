// WebM: VP9 in its lossless mode over the picture's RGB planes (4:4:4,
// colour space sRGB: green, blue and red in the planes the decoder reads as
// Y, U and V), each frame at its own time in milliseconds. libvpx encodes
// every frame as it comes, with no frames held back; the Matroska elements
// around them are written here, to the file the writer is given:
//
//   EBML header, Segment { Void (SeekHead at the end), Info (Void where the
//   Duration goes at the end), Tracks, Cluster..., Cues }
//
// A cluster begins at every key frame and whenever a frame lies too far
// from its cluster's time for a block's 16-bit offset. The Segment and the
// cluster being written have an unknown size until they are done, so that
// the file as it stands when the program is killed is read up to its last
// frame; each size is written when its element ends.

#include "platform/record/writer.hpp"

#include "platform/error.hpp"

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace ormit::platform {

namespace {

// Element IDs, as written.
constexpr std::uint32_t id_ebml = 0x1A45DFA3;
constexpr std::uint32_t id_ebml_version = 0x4286;
constexpr std::uint32_t id_ebml_read_version = 0x42F7;
constexpr std::uint32_t id_ebml_max_id_length = 0x42F2;
constexpr std::uint32_t id_ebml_max_size_length = 0x42F3;
constexpr std::uint32_t id_doc_type = 0x4282;
constexpr std::uint32_t id_doc_type_version = 0x4287;
constexpr std::uint32_t id_doc_type_read_version = 0x4285;
constexpr std::uint32_t id_segment = 0x18538067;
constexpr std::uint32_t id_seek_head = 0x114D9B74;
constexpr std::uint32_t id_seek = 0x4DBB;
constexpr std::uint32_t id_seek_id = 0x53AB;
constexpr std::uint32_t id_seek_position = 0x53AC;
constexpr std::uint32_t id_void = 0xEC;
constexpr std::uint32_t id_info = 0x1549A966;
constexpr std::uint32_t id_timecode_scale = 0x2AD7B1;
constexpr std::uint32_t id_duration = 0x4489;
constexpr std::uint32_t id_muxing_app = 0x4D80;
constexpr std::uint32_t id_writing_app = 0x5741;
constexpr std::uint32_t id_tracks = 0x1654AE6B;
constexpr std::uint32_t id_track_entry = 0xAE;
constexpr std::uint32_t id_track_number = 0xD7;
constexpr std::uint32_t id_track_uid = 0x73C5;
constexpr std::uint32_t id_track_type = 0x83;
constexpr std::uint32_t id_flag_lacing = 0x9C;
constexpr std::uint32_t id_codec_id = 0x86;
constexpr std::uint32_t id_codec_private = 0x63A2;
constexpr std::uint32_t id_video = 0xE0;
constexpr std::uint32_t id_pixel_width = 0xB0;
constexpr std::uint32_t id_pixel_height = 0xBA;
constexpr std::uint32_t id_colour = 0x55B0;
constexpr std::uint32_t id_matrix_coefficients = 0x55B1;
constexpr std::uint32_t id_range = 0x55B9;
constexpr std::uint32_t id_transfer_characteristics = 0x55BA;
constexpr std::uint32_t id_primaries = 0x55BB;
constexpr std::uint32_t id_cluster = 0x1F43B675;
constexpr std::uint32_t id_cluster_timecode = 0xE7;
constexpr std::uint32_t id_simple_block = 0xA3;
constexpr std::uint32_t id_cues = 0x1C53BB6B;
constexpr std::uint32_t id_cue_point = 0xBB;
constexpr std::uint32_t id_cue_time = 0xB3;
constexpr std::uint32_t id_cue_track_positions = 0xB7;
constexpr std::uint32_t id_cue_track = 0xF7;
constexpr std::uint32_t id_cue_cluster_position = 0xF1;

// A size of eight bytes, or one that says it is not known yet.
constexpr int long_size = 8;
constexpr std::uint64_t unknown_size = 0x00FFFFFFFFFFFFFFULL;
// Room for the SeekHead (three entries) and for the Duration.
constexpr int seek_head_room = 96;
constexpr int duration_room = 11;
// A block's time is a signed 16-bit offset from its cluster's.
constexpr std::int64_t max_block_offset_ms = 32767;
// Frames between key frames at most. A key frame costs as much as a few
// hundred of the frames that follow it, so a cycle (some 220 frames) has one;
// a player seeks from the key frame before, a minute back at most.
constexpr unsigned max_key_frame_distance = 600;
// libvpx's speed in its real-time mode: one step faster makes the file a
// third larger, one step slower the time per frame twice as long for a few
// per cent. (Its slower mode makes no smaller file here.)
constexpr int encoder_speed = 3;

using Bytes = std::vector<std::uint8_t>;

void put_id(Bytes& out, std::uint32_t id)
{
    int shift = 24;
    while (shift > 0 && (id >> shift) == 0)
        shift -= 8;
    for (; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(id >> shift));
}

// A size in the given number of bytes, with its length marker.
void put_size(Bytes& out, std::uint64_t size, int length)
{
    const std::uint64_t marked = size | (std::uint64_t { 1 } << (7 * length));
    for (int i = length - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(marked >> (8 * i)));
}

int size_length(std::uint64_t size)
{
    int length = 1;
    while (length < long_size && size >= (std::uint64_t { 1 } << (7 * length)) - 1)
        ++length;
    return length;
}

void put_element(Bytes& out, std::uint32_t id, const Bytes& body)
{
    put_id(out, id);
    put_size(out, body.size(), size_length(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

void put_uint(Bytes& out, std::uint32_t id, std::uint64_t value, int length = 0)
{
    if (length == 0) {
        length = 1;
        while (length < 8 && (value >> (8 * length)) != 0)
            ++length;
    }
    Bytes body;
    for (int i = length - 1; i >= 0; --i)
        body.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    put_element(out, id, body);
}

void put_string(Bytes& out, std::uint32_t id, const std::string& text)
{
    put_element(out, id, Bytes(text.begin(), text.end()));
}

void put_float(Bytes& out, std::uint32_t id, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    put_uint(out, id, bits, 8);
}

// A Void element of exactly the given size, header included (at least 2).
void put_void(Bytes& out, int size)
{
    put_id(out, id_void);
    const int length = size - 1 > 127 ? long_size : 1;
    put_size(out, static_cast<std::uint64_t>(size - 1 - length), length);
    out.insert(out.end(), static_cast<std::size_t>(size - 1 - length), 0);
}

class WebmWriter final : public RecordWriter {
public:
    WebmWriter(std::FILE* file, int width, int height, const Palette& palette)
        : m_file(file)
        , m_width(width)
        , m_height(height)
        , m_rgb(palette)
    {
        try {
            set_up_encoder();
            write_head();
        } catch (...) {
            release();
            throw;
        }
    }

    ~WebmWriter() override { release(); }

    WebmWriter(const WebmWriter&) = delete;
    WebmWriter& operator=(const WebmWriter&) = delete;

    void add(const Rect& rect, const std::uint8_t* pixels, int delay_cs) override
    {
        for (int y = 0; y < rect.height; ++y) {
            const std::uint8_t* from = pixels + static_cast<std::ptrdiff_t>(y) * rect.width;
            const int row = rect.y + y;
            std::uint8_t* green = m_image.planes[VPX_PLANE_Y] + static_cast<std::ptrdiff_t>(row) * m_image.stride[0];
            std::uint8_t* blue = m_image.planes[VPX_PLANE_U] + static_cast<std::ptrdiff_t>(row) * m_image.stride[1];
            std::uint8_t* red = m_image.planes[VPX_PLANE_V] + static_cast<std::ptrdiff_t>(row) * m_image.stride[2];
            for (int x = 0; x < rect.width; ++x) {
                if (from[x] == transparent_pixel)
                    continue;
                const Rgb colour = m_rgb[from[x]];
                const int at = rect.x + x;
                green[at] = colour.g;
                blue[at] = colour.b;
                red[at] = colour.r;
            }
        }
        const std::int64_t duration_ms = std::int64_t { delay_cs } * 10;
        if (vpx_codec_encode(&m_codec, &m_image, m_time_ms, static_cast<unsigned long>(duration_ms), 0, VPX_DL_REALTIME)
            != VPX_CODEC_OK)
            throw PlatformError(std::string("cannot encode a VP9 frame: ") + vpx_codec_error(&m_codec));
        write_packets();
        m_time_ms += duration_ms;
    }

    void close() override
    {
        if (vpx_codec_encode(&m_codec, nullptr, m_time_ms, 0, 0, VPX_DL_REALTIME) != VPX_CODEC_OK)
            throw PlatformError(std::string("cannot encode a VP9 frame: ") + vpx_codec_error(&m_codec));
        write_packets();
        end_cluster();
        const std::int64_t cues_at = position();
        Bytes points;
        for (const Cue& cue : m_cues) {
            Bytes where;
            put_uint(where, id_cue_track, 1);
            put_uint(where, id_cue_cluster_position, cue.cluster_position);
            Bytes point;
            put_uint(point, id_cue_time, cue.time_ms);
            put_element(point, id_cue_track_positions, where);
            put_element(points, id_cue_point, point);
        }
        Bytes cues;
        if (!m_cues.empty())
            put_element(cues, id_cues, points);
        write(cues);
        const std::int64_t end = position();
        Bytes segment_size;
        put_size(segment_size, static_cast<std::uint64_t>(end - m_segment_start), long_size);
        write_at(m_segment_start - long_size, segment_size);

        Bytes seeks;
        const std::array<std::pair<std::uint32_t, std::int64_t>, 3> entries { { { id_info, m_info_at },
            { id_tracks, m_tracks_at }, { id_cues, m_cues.empty() ? 0 : cues_at } } };
        for (const auto& [id, at] : entries) {
            if (at == 0)
                continue;
            Bytes which;
            put_id(which, id);
            Bytes seek;
            put_element(seek, id_seek_id, which);
            put_uint(seek, id_seek_position, static_cast<std::uint64_t>(at - m_segment_start), long_size);
            put_element(seeks, id_seek, seek);
        }
        Bytes head;
        put_element(head, id_seek_head, seeks);
        put_void(head, seek_head_room - static_cast<int>(head.size()));
        write_at(m_segment_start, head);

        Bytes duration;
        put_float(duration, id_duration, static_cast<double>(m_time_ms));
        write_at(m_duration_at, duration);
    }

private:
    struct Cue {
        std::uint64_t time_ms = 0;
        std::uint64_t cluster_position = 0;
    };

    void release()
    {
        vpx_img_free(&m_image);
        if (m_codec_open)
            vpx_codec_destroy(&m_codec);
        m_codec_open = false;
    }

    void set_up_encoder()
    {
        vpx_codec_iface_t* vp9 = vpx_codec_vp9_cx();
        vpx_codec_enc_cfg_t config {};
        if (vpx_codec_enc_config_default(vp9, &config, 0) != VPX_CODEC_OK)
            throw PlatformError("cannot set up the VP9 encoder");
        config.g_w = static_cast<unsigned>(m_width);
        config.g_h = static_cast<unsigned>(m_height);
        config.g_profile = 1; // 4:4:4
        config.g_timebase = vpx_rational { 1, 1000 };
        config.g_threads = 1; // the same file from every run
        config.g_lag_in_frames = 0; // every frame out as it goes in
        config.g_pass = VPX_RC_ONE_PASS;
        config.kf_mode = VPX_KF_AUTO;
        config.kf_max_dist = max_key_frame_distance;
        if (vpx_codec_enc_init(&m_codec, vp9, &config, 0) != VPX_CODEC_OK)
            throw PlatformError("cannot set up the VP9 encoder");
        m_codec_open = true;
        const bool set = vpx_codec_control(&m_codec, VP9E_SET_LOSSLESS, 1) == VPX_CODEC_OK
            && vpx_codec_control(&m_codec, VP8E_SET_CPUUSED, encoder_speed) == VPX_CODEC_OK
            && vpx_codec_control(&m_codec, VP9E_SET_COLOR_SPACE, VPX_CS_SRGB) == VPX_CODEC_OK
            && vpx_codec_control(&m_codec, VP9E_SET_COLOR_RANGE, VPX_CR_FULL_RANGE) == VPX_CODEC_OK;
        if (!set)
            throw PlatformError(std::string("cannot set up the VP9 encoder: ") + vpx_codec_error(&m_codec));
        if (vpx_img_alloc(
                &m_image, VPX_IMG_FMT_I444, static_cast<unsigned>(m_width), static_cast<unsigned>(m_height), 32)
            == nullptr)
            throw PlatformError("no memory for a VP9 frame");
        m_image.cs = VPX_CS_SRGB;
        m_image.range = VPX_CR_FULL_RANGE;
        // The planes hold the picture a viewer sees; the first frame covers
        // them whole.
    }

    void write_head()
    {
        Bytes ebml;
        put_uint(ebml, id_ebml_version, 1);
        put_uint(ebml, id_ebml_read_version, 1);
        put_uint(ebml, id_ebml_max_id_length, 4);
        put_uint(ebml, id_ebml_max_size_length, 8);
        put_string(ebml, id_doc_type, "webm");
        put_uint(ebml, id_doc_type_version, 4);
        put_uint(ebml, id_doc_type_read_version, 2);
        Bytes head;
        put_element(head, id_ebml, ebml);
        put_id(head, id_segment);
        put_size(head, unknown_size, long_size);
        m_segment_start = static_cast<std::int64_t>(head.size());
        put_void(head, seek_head_room);

        m_info_at = static_cast<std::int64_t>(head.size());
        Bytes info;
        put_uint(info, id_timecode_scale, 1'000'000); // times in milliseconds
        put_string(info, id_muxing_app, "ormit-demo");
        put_string(info, id_writing_app, "ormit-demo");
        const std::size_t duration_in_info = info.size();
        put_void(info, duration_room);
        Bytes info_element;
        put_element(info_element, id_info, info);
        m_duration_at = m_info_at + static_cast<std::int64_t>(info_element.size() - info.size() + duration_in_info);
        head.insert(head.end(), info_element.begin(), info_element.end());

        m_tracks_at = static_cast<std::int64_t>(head.size());
        // VP9's features: profile 1, 8 bits, 4:4:4.
        const Bytes features { 1, 1, 1, 3, 1, 8, 4, 1, 3 };
        Bytes colour;
        put_uint(colour, id_matrix_coefficients, 0); // the planes are RGB
        put_uint(colour, id_range, 2); // full
        put_uint(colour, id_transfer_characteristics, 13); // sRGB
        put_uint(colour, id_primaries, 1); // BT.709, sRGB's
        Bytes video;
        put_uint(video, id_pixel_width, static_cast<std::uint64_t>(m_width));
        put_uint(video, id_pixel_height, static_cast<std::uint64_t>(m_height));
        put_element(video, id_colour, colour);
        Bytes track;
        put_uint(track, id_track_number, 1);
        put_uint(track, id_track_uid, 1);
        put_uint(track, id_track_type, 1); // video
        put_uint(track, id_flag_lacing, 0);
        put_string(track, id_codec_id, "V_VP9");
        put_element(track, id_codec_private, features);
        put_element(track, id_video, video);
        Bytes tracks;
        put_element(tracks, id_track_entry, track);
        put_element(head, id_tracks, tracks);
        write(head);
    }

    void write_packets()
    {
        vpx_codec_iter_t iterator = nullptr;
        while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&m_codec, &iterator)) {
            if (packet->kind != VPX_CODEC_CX_FRAME_PKT)
                continue;
            const bool key = (packet->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
            const std::int64_t at_ms = packet->data.frame.pts;
            if (!m_in_cluster || key || at_ms - m_cluster_ms > max_block_offset_ms)
                begin_cluster(at_ms, key);
            const auto offset = static_cast<std::uint16_t>(at_ms - m_cluster_ms);
            Bytes block;
            put_id(block, id_simple_block);
            put_size(block, 4 + packet->data.frame.sz, size_length(4 + packet->data.frame.sz));
            block.push_back(0x81); // track 1
            block.push_back(static_cast<std::uint8_t>(offset >> 8));
            block.push_back(static_cast<std::uint8_t>(offset));
            block.push_back(key ? 0x80 : 0x00);
            write(block);
            write_bytes(m_file, packet->data.frame.buf, packet->data.frame.sz);
        }
    }

    void begin_cluster(std::int64_t at_ms, bool key)
    {
        end_cluster();
        m_cluster_start = position();
        m_cluster_ms = at_ms;
        m_in_cluster = true;
        if (key)
            m_cues.push_back(Cue {
                static_cast<std::uint64_t>(at_ms), static_cast<std::uint64_t>(m_cluster_start - m_segment_start) });
        Bytes head;
        put_id(head, id_cluster);
        put_size(head, unknown_size, long_size);
        put_uint(head, id_cluster_timecode, static_cast<std::uint64_t>(at_ms));
        write(head);
    }

    // The cluster being written gets its size.
    void end_cluster()
    {
        if (!m_in_cluster)
            return;
        m_in_cluster = false;
        const std::int64_t data_at = m_cluster_start + 4 + long_size;
        Bytes size;
        put_size(size, static_cast<std::uint64_t>(position() - data_at), long_size);
        write_at(m_cluster_start + 4, size);
    }

    std::int64_t position()
    {
        const long at = std::ftell(m_file);
        if (at < 0)
            throw PlatformError(std::strerror(errno));
        return at;
    }

    void write(const Bytes& bytes) { write_bytes(m_file, bytes.data(), bytes.size()); }

    // Writes over what the file holds at an offset, then goes on at its end.
    void write_at(std::int64_t at, const Bytes& bytes)
    {
        if (std::fseek(m_file, static_cast<long>(at), SEEK_SET) != 0)
            throw PlatformError(std::strerror(errno));
        write(bytes);
        if (std::fseek(m_file, 0, SEEK_END) != 0)
            throw PlatformError(std::strerror(errno));
    }

    std::FILE* m_file;
    int m_width;
    int m_height;
    Palette m_rgb;
    vpx_codec_ctx_t m_codec {};
    bool m_codec_open = false;
    vpx_image_t m_image {};
    std::int64_t m_time_ms = 0;
    std::int64_t m_segment_start = 0;
    std::int64_t m_info_at = 0;
    std::int64_t m_duration_at = 0;
    std::int64_t m_tracks_at = 0;
    bool m_in_cluster = false;
    std::int64_t m_cluster_start = 0;
    std::int64_t m_cluster_ms = 0;
    std::vector<Cue> m_cues;
};

} // namespace

bool can_write_webm_recording() { return true; }

std::unique_ptr<RecordWriter> make_webm_writer(std::FILE* file, int width, int height, const Palette& palette)
{
    return std::make_unique<WebmWriter>(file, width, height, palette);
}

} // namespace ormit::platform
