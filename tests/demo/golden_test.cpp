// Golden frames: the 16,000 screen bytes of chosen moments of a cycle with
// Return alone, hashed. The pictures they stand for are kept beside this file
// (golden/*.png) for a person to look at; when a hash differs the picture as
// drawn now is written next to the test program (NAME.actual.ppm).

#include "demo/demo.hpp"
#include "support/fake_machine.hpp"
#include "support/ppm.hpp"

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

class PauseHashes : public testing::FakeMachine {
public:
    std::map<long, std::uint64_t> hashes;
    void pause_begins(const Screen& screen, Work work_done) override
    {
        FakeMachine::pause_begins(screen, work_done);
        hashes[pauses] = fnv1a(screen.bytes());
        for (const Golden& golden : goldens) {
            if (golden.pause == pauses && hashes[pauses] != golden.hash)
                testing::write_ppm(std::string(golden.name) + ".actual.ppm", screen);
        }
    }
};

TEST(GoldenTest, FramesOfACycleMatchTheirPictures)
{
    PauseHashes machine;
    machine.queue("\r");
    Screen screen(machine);
    Demo demo(screen);
    demo.prompt();
    demo.draw_scene();
    demo.run_frames();
    for (const Golden& golden : goldens) {
        ASSERT_TRUE(machine.hashes.contains(golden.pause));
        const std::uint64_t hash = machine.hashes.at(golden.pause);
        EXPECT_EQ(hash, golden.hash) << golden.name << ": 0x" << std::hex << hash;
    }
}

} // namespace
} // namespace ormit::demo
