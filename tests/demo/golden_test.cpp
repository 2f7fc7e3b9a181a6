// Golden frames: the 16,000 screen bytes of chosen moments of a cycle with
// Return alone, hashed. The pictures they stand for are kept beside this file
// (golden/*.png) for a person to look at; when a hash differs the picture as
// drawn now is written next to the test program.

#include "demo/demo.hpp"
#include "platform/picture.hpp"
#include "support/fake_platform.hpp"

#include <gtest/gtest.h>

#include <map>

namespace ormit::demo {
namespace {

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes)
{
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

class PauseHashes : public testing::FakePlatform {
public:
    std::map<long, std::uint64_t> hashes;
    std::map<long, platform::Picture> pictures;
    void pause_begins(Screen& screen) override
    {
        FakePlatform::pause_begins(screen);
        hashes[pauses] = fnv1a(screen.bytes());
        pictures[pauses] = platform::picture_of(screen);
    }
};

struct Golden {
    long pause; // 1: the still picture; k: after frames 1 .. k - 1
    std::uint64_t hash;
    const char* name;
};

constexpr Golden goldens[] = {
    { 1, 0x7f33ba545566e0b4ULL, "still" },
    { 2, 0xbd8d547909c2eec2ULL, "frame1" },
    { 100, 0x0e295493608a3c7eULL, "frame99" },
    { 202, 0xd4130e405aac7566ULL, "frame201" },
};

TEST(GoldenTest, FramesOfACycleMatchTheirPictures)
{
    PauseHashes platform;
    platform.queue("\r");
    Screen screen(platform);
    Demo demo(screen);
    demo.prompt();
    demo.draw_scene();
    demo.run_frames();
    for (const Golden& golden : goldens) {
        ASSERT_TRUE(platform.hashes.contains(golden.pause));
        const std::uint64_t hash = platform.hashes.at(golden.pause);
        EXPECT_EQ(hash, golden.hash) << golden.name << ": 0x" << std::hex << hash;
        if (hash != golden.hash)
            platform::write_png(std::string(golden.name) + ".actual.png", platform.pictures.at(golden.pause));
    }
}

} // namespace
} // namespace ormit::demo
