// The WebM writer's container as the WebM project's own parser (libwebm)
// reads it: a finished file, with every time, size, index entry and seek
// entry where it says, and a file cut off after a frame, as a killed run
// leaves it, read to its last frame. (What the frames show is checked
// against the GIF by the program's tests, through ffmpeg.)

#include "platform/error.hpp"
#include "platform/palette.hpp"
#include "platform/record/writer.hpp"

#include <gtest/gtest.h>

#include <webm/callback.h>
#include <webm/file_reader.h>
#include <webm/status.h>
#include <webm/webm_parser.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace ormit::platform {
namespace {

constexpr int width = 64;
constexpr int height = 32;

// What the parser found.
struct Parsed : webm::Callback {
    struct Block {
        std::int64_t time_ms = 0;
        bool key = false;
        std::uint64_t cluster_position = 0; // from the segment's data
    };
    std::string doc_type;
    // Zero until the segment begins. OnElementBegin takes zero to mean that there is no base yet
    // to count from, so elements ahead of the segment's data are not recorded.
    std::uint64_t segment_data_at = 0;
    std::optional<double> duration_ms;
    std::string codec;
    webm::MatrixCoefficients matrix {};
    webm::Range range {};
    // The cluster being read: OnClusterBegin sets this and cluster_ms, and OnSimpleBlockBegin uses
    // both for the blocks that follow.
    std::uint64_t cluster_position = 0;
    std::uint64_t cluster_ms = 0;
    std::vector<Block> blocks;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> cues; // time, cluster position
    std::map<webm::Id, std::uint64_t> seeks; // from the segment's data
    std::map<webm::Id, std::uint64_t> positions; // from the segment's data

    // Runs for an element before the callback of its own kind, so the segment itself still finds
    // segment_data_at at zero. An id met again overwrites its earlier place, so for a repeated
    // element such as a cluster the last position stays.
    webm::Status OnElementBegin(const webm::ElementMetadata& metadata, webm::Action* action) override
    {
        if (segment_data_at != 0)
            positions[metadata.id] = metadata.position - segment_data_at;
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnEbml(const webm::ElementMetadata&, const webm::Ebml& ebml) override
    {
        doc_type = ebml.doc_type.value();
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnSegmentBegin(const webm::ElementMetadata& metadata, webm::Action* action) override
    {
        // Seek and cue positions count from the first byte after the segment's header, so this
        // base is subtracted from the parser's file positions before the two are compared. With a
        // 12-byte header at byte 40, an element at byte 100 gets position 48.
        segment_data_at = metadata.position + metadata.header_size;
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnSeek(const webm::ElementMetadata&, const webm::Seek& seek) override
    {
        seeks[seek.id.value()] = seek.position.value();
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override
    {
        // Nanoseconds per unit of time: a million makes one unit a millisecond, so the times read
        // below need no conversion.
        EXPECT_EQ(info.timecode_scale.value(), 1'000'000U);
        if (info.duration.is_present())
            duration_ms = info.duration.value();
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& track) override
    {
        codec = track.codec_id.value();
        matrix = track.video.value().colour.value().matrix_coefficients.value();
        range = track.video.value().colour.value().range.value();
        EXPECT_EQ(track.video.value().pixel_width.value(), static_cast<std::uint64_t>(width));
        EXPECT_EQ(track.video.value().pixel_height.value(), static_cast<std::uint64_t>(height));
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnClusterBegin(
        const webm::ElementMetadata& metadata, const webm::Cluster& cluster, webm::Action* action) override
    {
        cluster_position = metadata.position - segment_data_at;
        cluster_ms = cluster.timecode.value();
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnSimpleBlockBegin(
        const webm::ElementMetadata&, const webm::SimpleBlock& block, webm::Action* action) override
    {
        EXPECT_EQ(block.track_number, 1U);
        // A block carries a signed 16-bit offset from its cluster's time, so its own time is the
        // sum: offset 70 in a cluster at 1000 gives 1070. The frame's data is then skipped, as
        // nothing here decodes it.
        blocks.push_back(
            Block { static_cast<std::int64_t>(cluster_ms) + block.timecode, block.is_key_frame, cluster_position });
        *action = webm::Action::kSkip;
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnCuePoint(const webm::ElementMetadata&, const webm::CuePoint& point) override
    {
        cues.emplace_back(point.time.value(), point.cue_track_positions.at(0).value().cluster_position.value());
        return webm::Status(webm::Status::kOkCompleted);
    }
};

class WebmTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(m_path); }

    // The file stays the fixture's: the writer gets the bare pointer, and a test drops the writer
    // before it closes m_file.
    std::unique_ptr<RecordWriter> open_writer()
    {
        m_file = std::fopen(m_path.c_str(), "wb");
        EXPECT_NE(m_file, nullptr);
        return make_webm_writer(m_file, width, height, adapter_palette);
    }
    // Frames that each colour a band of the picture, the rest transparent.
    static void add_frames(RecordWriter& writer, const std::vector<int>& delays_cs)
    {
        for (std::size_t i = 0; i < delays_cs.size(); ++i) {
            // The first frame covers the whole picture; later ones cover 8 rows starting at 8, 16,
            // 24, 0 and so on, so frame 5 is at row 8 again.
            const int top = i == 0 ? 0 : static_cast<int>(i % 4) * 8;
            const Rect rect { 0, top, width, i == 0 ? height : 8 };
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rect.width * rect.height), transparent_pixel);
            // The step is 1, 2 or 3 pixels by frame number: frame 0 colours each pixel, frame 1
            // every second one and frame 2 every third, and the rest stay transparent.
            for (std::size_t p = 0; p < pixels.size(); p += 1 + i % 3)
                pixels[p] = static_cast<std::uint8_t>((i + p) % 16);
            writer.add(rect, pixels.data(), delays_cs[i]);
        }
    }
    Parsed parse()
    {
        std::FILE* file = std::fopen(m_path.c_str(), "rb");
        EXPECT_NE(file, nullptr);
        // The reader takes ownership of the file and closes it when parse returns, so there is no
        // fclose here.
        webm::FileReader reader(file);
        webm::WebmParser parser;
        Parsed parsed;
        // Both tests come through here, so a file without its end must parse to completion just as
        // a finished one does.
        EXPECT_EQ(parser.Feed(&parsed, &reader).code, webm::Status::kOkCompleted);
        return parsed;
    }

    // The process id keeps test processes that run at the same time from writing to one file.
    std::string m_path
        = (std::filesystem::temp_directory_path() / ("ormit-webm-" + std::to_string(::getpid()) + ".webm")).string();
    std::FILE* m_file = nullptr;
};

TEST_F(WebmTest, AFinishedVideoHasEveryFrameAtItsTimeItsLengthIndexAndSeekEntries)
{
    // The longest delay puts the frame after it too far for its cluster's
    // 16-bit offsets: a cluster of its own.
    const std::vector<int> delays { 2, 5, 3, max_frame_delay_cs, 4, 2 };
    auto writer = open_writer();
    add_frames(*writer, delays);
    // The order matters: the writer finishes the file and goes, and then fclose flushes what stdio
    // still holds, so that parse reads the whole of it.
    writer->close();
    writer.reset();
    ASSERT_EQ(std::fclose(m_file), 0);

    const Parsed parsed = parse();
    EXPECT_EQ(parsed.doc_type, "webm");
    EXPECT_EQ(parsed.codec, "V_VP9");
    EXPECT_EQ(parsed.matrix, webm::MatrixCoefficients::kRgb);
    EXPECT_EQ(parsed.range, webm::Range::kFull);
    ASSERT_EQ(parsed.blocks.size(), delays.size());
    std::int64_t at_ms = 0;
    for (std::size_t i = 0; i < delays.size(); ++i) {
        EXPECT_EQ(parsed.blocks[i].time_ms, at_ms) << "frame " << i;
        // Delays are in hundredths of a second, so the first frames are due at 0, 20, 70 and 100
        // ms. After the loop at_ms is the end of the last frame, its own delay included, which is
        // what the duration must equal.
        at_ms += delays[i] * 10;
    }
    EXPECT_TRUE(parsed.blocks[0].key);
    EXPECT_FALSE(parsed.blocks[1].key);
    EXPECT_NE(parsed.blocks[4].cluster_position, parsed.blocks[3].cluster_position);
    ASSERT_TRUE(parsed.duration_ms.has_value());
    EXPECT_EQ(*parsed.duration_ms, static_cast<double>(at_ms));
    // An entry of the index for each key frame, at its cluster.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> keys;
    for (const Parsed::Block& block : parsed.blocks)
        if (block.key)
            keys.emplace_back(static_cast<std::uint64_t>(block.time_ms), block.cluster_position);
    EXPECT_EQ(parsed.cues, keys);
    for (const webm::Id id : { webm::Id::kInfo, webm::Id::kTracks, webm::Id::kCues }) {
        ASSERT_EQ(parsed.seeks.count(id), 1U) << static_cast<std::uint32_t>(id);
        EXPECT_EQ(parsed.seeks.at(id), parsed.positions.at(id)) << static_cast<std::uint32_t>(id);
    }
}

TEST_F(WebmTest, AVideoCutOffAfterAFrameIsReadToThatFrame)
{
    // As a killed run leaves it: the frames so far, without the end.
    auto writer = open_writer();
    add_frames(*writer, { 3, 4, 5, 6 });
    // parse opens the file a second time, so bytes still in this stream's buffer have to reach it
    // first.
    ASSERT_EQ(std::fflush(m_file), 0);

    const Parsed parsed = parse();
    ASSERT_EQ(parsed.blocks.size(), 4U);
    // The fourth frame starts after 3 + 4 + 5 hundredths of a second; its own delay of 6 does not
    // count.
    EXPECT_EQ(parsed.blocks.back().time_ms, 120);
    EXPECT_FALSE(parsed.duration_ms.has_value());
    writer.reset();
    ASSERT_EQ(std::fclose(m_file), 0);
}

} // namespace
} // namespace ormit::platform
