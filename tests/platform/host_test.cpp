// The pace of the emulated clock, run on a clock of the test's own: time
// passes only when the Host sleeps.

#include "platform/host.hpp"

#include "demo/demo.hpp"
#include "platform/headless/headless.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ormit::platform {
namespace {

class FakeClock final : public Clock {
public:
    RealUs now_us() const override { return m_now; }
    void sleep_until(RealUs when) override
    {
        sleeps.push_back(Sleep { m_now, when });
        m_now = std::max(m_now, when);
    }
    struct Sleep {
        RealUs at = 0;
        RealUs until = 0;
    };
    std::vector<Sleep> sleeps;

private:
    RealUs m_now = 1'000'000;
};

// The emulated times of the pauses and how many presents came before each.
class PaceLog final : public Watcher {
public:
    void presented(const Frame&, EmulatedUs at) override { present_times.push_back(at); }
    void pause_begins(const Frame&, long, EmulatedUs at) override { pause_times.push_back(at); }
    std::vector<EmulatedUs> present_times;
    std::vector<EmulatedUs> pause_times;
};

struct CycleRun {
    std::vector<EmulatedUs> pauses;
    std::vector<EmulatedUs> presents;
    std::vector<FakeClock::Sleep> sleeps;
    EmulatedUs end_us = 0;
    RealUs real_us = 0;
};

// One cycle with Return alone; the keyboard closes at the second prompt.
CycleRun run_cycle(PaceSettings pace)
{
    HeadlessFrontend frontend;
    FakeClock clock;
    const RealUs start = clock.now_us();
    Host host(frontend, pace, { char_key('\r') }, &clock);
    PaceLog log;
    host.watch(log);
    Screen screen(host);
    demo::Demo demo(screen);
    EXPECT_EQ(demo.run(), 0);
    return CycleRun { log.pause_times, log.present_times, clock.sleeps, host.emulated_us(), clock.now_us() - start };
}

TEST(HostPaceTest, FramesLastWhatTheirWorkCostsOnTheEmulatedClock)
{
    const CycleRun run = run_cycle(PaceSettings { Pacing::Unlimited, 1.0, {} });
    ASSERT_EQ(run.pauses.size(), 202U);
    // These figures follow from the costs of a pass (280 us), a statement
    // (150 us) and a unit of work (40 us): changing one changes them.
    struct Case {
        std::size_t pause;
        EmulatedUs at_us;
    };
    const Case cases[] = {
        { 1, 1'164'720 }, // the still picture, drawn band after band
        { 2, 1'290'120 }, // after frame 1: 125.4 ms
        { 40, 6'434'380 }, // the text extended in frame 39
        { 202, 30'989'860 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run.pauses[c.pause - 1], c.at_us) << "pause " << c.pause;
    EXPECT_EQ(run.end_us, 31'800'790U);
}

TEST(HostPaceTest, AtMostSixtyPresentsAnEmulatedSecond)
{
    const CycleRun run = run_cycle(PaceSettings { Pacing::Unlimited, 1.0, {} });
    ASSERT_GT(run.presents.size(), 100U);
    std::size_t scheduled = 0;
    for (std::size_t i = 1; i < run.presents.size(); ++i) {
        const EmulatedUs gap = run.presents[i] - run.presents[i - 1];
        // Presents of their own (a pause, a prompt, a mode switch) may come
        // sooner; the ones the clock brings come after a whole interval.
        if (gap >= present_interval_us)
            ++scheduled;
    }
    const EmulatedUs seconds = run.end_us / 1'000'000 + 1;
    EXPECT_LE(run.presents.size(), seconds * 60 + run.pauses.size() + 10);
    EXPECT_GT(scheduled, run.presents.size() / 4);
    EXPECT_EQ(run.presents.size(), 1'600U);
}

TEST(HostPaceTest, TheRealClockFollowsTheSpeedAndASleepNeverSpins)
{
    const CycleRun unlimited = run_cycle(PaceSettings { Pacing::Unlimited, 1.0, {} });
    EXPECT_TRUE(unlimited.sleeps.empty());
    EXPECT_EQ(unlimited.real_us, 0);

    for (const double speed : { 1.0, 2.0, 0.5 }) {
        SCOPED_TRACE(speed);
        const CycleRun run = run_cycle(PaceSettings { Pacing::Timed, speed, {} });
        // The same emulated time, whatever the speed.
        EXPECT_EQ(run.end_us, unlimited.end_us);
        EXPECT_EQ(run.pauses, unlimited.pauses);
        const auto expected_real = static_cast<RealUs>(static_cast<double>(run.end_us) / speed);
        // Behind by less than a sleep's worth and the work since the last present.
        EXPECT_NEAR(static_cast<double>(run.real_us), static_cast<double>(expected_real),
            1000.0 + static_cast<double>(present_interval_us) / speed);
        ASSERT_FALSE(run.sleeps.empty());
        for (const FakeClock::Sleep& sleep : run.sleeps)
            ASSERT_GE(sleep.until - sleep.at, 1000) << "a sleep of less than a millisecond";
        // Never more sleeps than presents and pauses: no waiting in a loop.
        EXPECT_LE(run.sleeps.size(), run.presents.size());
    }
}

} // namespace
} // namespace ormit::platform
