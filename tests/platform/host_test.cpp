// The pace of the emulated clock, run on a clock of the test's own: time
// passes only when the Host sleeps.

#include "platform/host.hpp"

#include "demo/demo.hpp"
#include "platform/headless/headless.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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
    // These figures follow from the costs of PaceCosts: changing one
    // changes them.
    struct Case {
        std::size_t pause;
        EmulatedUs at_us;
    };
    const Case cases[] = {
        { 1, 418'004 }, // the still picture, drawn band after band
        { 2, 513'704 }, // after frame 1: 95.7 ms
        { 40, 4'252'944 }, // the text extended in frame 39
        { 202, 20'852'964 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run.pauses[c.pause - 1], c.at_us) << "pause " << c.pause;
    EXPECT_EQ(run.end_us, 20'992'834U);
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
    EXPECT_EQ(run.presents.size(), 1'391U);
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

TEST(HostPaceTest, TheRealClockIsConsultedOnlyWhereThePictureChanges)
{
    const CycleRun run = run_cycle(PaceSettings { Pacing::Timed, 1.0, {} });
    // About ten a second: each frame of the animation is one change.
    const double seconds = static_cast<double>(run.end_us) / 1e6;
    EXPECT_LE(static_cast<double>(run.sleeps.size()), 11.0 * seconds);
    EXPECT_GE(run.sleeps.size(), run.pauses.size());
}

TEST(HostPaceTest, WithNothingShownTheRealClockIsStillKeptToEveryQuarterSecond)
{
    // No frames are made: nobody sees a change, but a signal or a key must
    // not wait for the end of the cycle.
    HeadlessFrontend frontend;
    FakeClock clock;
    Host host(frontend, PaceSettings { Pacing::Timed, 1.0, {} }, { char_key('\r') }, &clock);
    Screen screen(host);
    demo::Demo demo(screen);
    EXPECT_EQ(demo.run(), 0);
    ASSERT_GT(clock.sleeps.size(), 60U);
    for (const FakeClock::Sleep& sleep : clock.sleeps)
        ASSERT_LE(sleep.until - sleep.at, 300'000) << "a sleep at " << sleep.at;
}

// A keyboard that types given keys at given prompts (counted from 1) and is
// closed otherwise, as the headless back end is.
// A file that fails to be written on the watcher's third present.
class FailingWatcher final : public Watcher {
public:
    void presented(const Frame&, EmulatedUs) override
    {
        if (++m_presents == 3)
            m_failures.emplace_back("cannot write the recording r.gif: No space left on device");
    }
    std::vector<std::string> failures() const override { return m_failures; }

private:
    int m_presents = 0;
    std::vector<std::string> m_failures;
};

// The notices shown, each with the number of presents before it.
class NoticeFrontend final : public Frontend {
public:
    StartupDisplay startup_display() const override { return {}; }
    void present(const Frame&) override { ++presents; }
    Input pump(KeyQueue&, Wait, const Frame&) override { return Input::Closed; }
    void give_back(const Frame&) override {}
    void show_failure(const std::string& failure) override { notices.emplace_back(presents, failure); }
    int presents = 0;
    std::vector<std::pair<int, std::string>> notices;
};

TEST(HostFailureTest, AWatcherThatFailsIsToldAtOnceAndOnStandardErrorOnce)
{
    const std::string line = "ormit-demo: cannot write the recording r.gif: No space left on device\n";
    {
        SCOPED_TRACE("a display: its notice, the line once it is given back");
        NoticeFrontend frontend;
        Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r') });
        FailingWatcher watcher;
        host.watch(watcher);
        Screen screen(host);
        demo::Demo demo(screen);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(demo.run(), 0);
        const std::string during = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(frontend.notices,
            (std::vector<std::pair<int, std::string>> {
                { 3, "cannot write the recording r.gif: No space left on device" } }));
        EXPECT_EQ(during, "") << "nothing written over the display";
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(host.report_files());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
    }
    {
        SCOPED_TRACE("headless: on standard error at once, and not again");
        HeadlessFrontend frontend;
        Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r') });
        FailingWatcher watcher;
        host.watch(watcher);
        Screen screen(host);
        demo::Demo demo(screen);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(demo.run(), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(host.report_files());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

class TypingFrontend final : public Frontend {
public:
    explicit TypingFrontend(const Host* host = nullptr)
        : m_host(host)
    {
    }
    void set_host(const Host& host) { m_host = &host; }
    StartupDisplay startup_display() const override { return {}; }
    bool shows_frames() const override { return false; }
    void present(const Frame&) override {}
    Input pump(KeyQueue& keys, Wait, const Frame&) override
    {
        if (m_host != nullptr && m_host->prompts() == type_at_prompt && !typed) {
            typed = true;
            for (const Key key : to_type)
                keys.type(key);
        }
        return Input::Closed;
    }
    void give_back(const Frame&) override {}
    long type_at_prompt = -1; // never
    std::vector<Key> to_type { char_key('N'), char_key('\r') };
    bool typed = false;

private:
    const Host* m_host;
};

TEST(HostUnattendedTest, NobodyAnswersAndTheCyclesRunOnUntilTheirNumber)
{
    for (const Pacing pacing : { Pacing::Unlimited, Pacing::Timed }) {
        SCOPED_TRACE(pacing == Pacing::Unlimited ? "unlimited" : "timed");
        TypingFrontend frontend;
        FakeClock clock;
        const RealUs start = clock.now_us();
        Host host(frontend, PaceSettings { pacing, 4.0, {} }, {}, &clock);
        frontend.set_host(host);
        host.run_unattended(UnattendedSettings { 3'000'000, 3 });
        Screen screen(host);
        demo::Demo demo(screen);
        EXPECT_EQ(demo.run(), 0);
        // Three cycles; the fourth prompt ends the program at once.
        EXPECT_EQ(host.prompts(), 4);
        EXPECT_EQ(host.pauses_begun(), 3 * 202);
        // Each answered prompt stood for its 3 s on the emulated clock.
        EXPECT_GE(host.emulated_us(), 3 * (20'992'834U + 3'000'000U) - 100'000U);
        if (pacing == Pacing::Timed) {
            EXPECT_GE(clock.now_us() - start, static_cast<RealUs>(host.emulated_us() / 4) - 20'000);
            for (const FakeClock::Sleep& sleep : clock.sleeps)
                ASSERT_GT(sleep.until, sleep.at);
        }
    }
}

TEST(HostUnattendedTest, AKeyTypedByAPersonEndsTheUnattendedMode)
{
    TypingFrontend frontend;
    frontend.type_at_prompt = 2; // N and Return at the second prompt
    Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} });
    frontend.set_host(host);
    host.run_unattended(UnattendedSettings { 5'000'000, 0 });
    Screen screen(host);
    demo::Demo demo(screen);
    EXPECT_EQ(demo.run(), 0);
    EXPECT_TRUE(frontend.typed);
    EXPECT_EQ(host.prompts(), 2);
    EXPECT_FALSE(host.unattended());
}

// A person types at the second prompt and goes away: once no key has come
// for the return time, the unattended mode is back, answers the prompt
// (the text typed goes into the ticker) and runs the cycles on.
TEST(HostUnattendedTest, TheUnattendedModeComesBackOnceNobodyHasTypedForItsReturnTime)
{
    TypingFrontend frontend;
    frontend.type_at_prompt = 2;
    frontend.to_type = { char_key('x') };
    Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} });
    frontend.set_host(host);
    host.run_unattended(UnattendedSettings { 5'000'000, 3 });
    host.return_unattended_after(60'000'000);
    Screen screen(host);
    demo::Demo demo(screen);
    EXPECT_EQ(demo.run(), 0);
    EXPECT_TRUE(frontend.typed);
    EXPECT_EQ(host.prompts(), 4);
    EXPECT_TRUE(host.unattended());
    // Two prompts answered after 5 s, the one after the person's key after
    // 60 s, and three cycles of 15 to 22 s (the ticker's text changes them).
    EXPECT_GE(host.emulated_us(), 3 * 15'000'000U + 2 * 5'000'000U + 60'000'000U);
    EXPECT_LT(host.emulated_us(), 3 * 22'000'000U + 2 * 5'000'000U + 60'000'000U);
}

// A visitor at the control keys, who pauses at one look at the back end
// and resumes 5 s later, or changes the speed there.
class ControlsFrontend final : public Frontend {
public:
    ControlsFrontend(FakeClock& clock, long act_at)
        : m_clock(clock)
        , m_act_at(act_at)
    {
    }
    void set_host(const Host& host) { m_host = &host; }
    StartupDisplay startup_display() const override { return {}; }
    bool shows_frames() const override { return false; }
    void present(const Frame&) override {}
    Input pump(KeyQueue&, Wait wait, const Frame&) override
    {
        if (wait == Wait::ForInput && controls()->state().paused) {
            m_clock.sleep_until(m_clock.now_us() + 5'000'000);
            resumed_at_us = m_host->emulated_us();
            controls()->toggle_pause();
            return Input::Open;
        }
        if (++m_looks == m_act_at) {
            acted_at_us = m_host->emulated_us();
            acted_at_real = m_clock.now_us();
            if (speed_steps_taken == 0)
                controls()->toggle_pause();
            else
                controls()->step_speed(speed_steps_taken);
        }
        return Input::Closed;
    }
    void give_back(const Frame&) override {}
    int speed_steps_taken = 0; // 0: pause instead
    EmulatedUs acted_at_us = 0;
    RealUs acted_at_real = 0;
    EmulatedUs resumed_at_us = 0;

private:
    FakeClock& m_clock;
    const Host* m_host = nullptr;
    long m_act_at;
    long m_looks = 0;
};

struct ControlledRun {
    EmulatedUs end_us = 0;
    RealUs real_us = 0;
    Controls::State state;
    EmulatedUs acted_at_us = 0;
    RealUs acted_after_us = 0;
    EmulatedUs resumed_at_us = 0;
};

ControlledRun run_controlled(int speed_steps)
{
    FakeClock clock;
    const RealUs start = clock.now_us();
    ControlsFrontend frontend(clock, 30);
    frontend.speed_steps_taken = speed_steps;
    Host host(frontend, PaceSettings { Pacing::Timed, 1.0, {} }, { char_key('\r') }, &clock);
    frontend.set_host(host);
    Screen screen(host);
    demo::Demo demo(screen);
    EXPECT_EQ(demo.run(), 0);
    return ControlledRun { host.emulated_us(), clock.now_us() - start, host.state(), frontend.acted_at_us,
        frontend.acted_at_real - start, frontend.resumed_at_us };
}

TEST(HostControlsTest, APauseHoldsTheEmulatedClockAndThePaceGoesOnWithoutAJump)
{
    const ControlledRun run = run_controlled(0);
    ASSERT_GT(run.acted_at_us, 1'000'000U);
    // Nothing was charged while paused, and the cycle's work costs what it did.
    EXPECT_EQ(run.resumed_at_us, run.acted_at_us);
    EXPECT_EQ(run.end_us, 20'992'834U);
    EXPECT_FALSE(run.state.paused);
    // The 5 s paused are added to the real time: the origin moved on, so
    // the rest was not hurried to catch up.
    EXPECT_NEAR(static_cast<double>(run.real_us), static_cast<double>(run.end_us) + 5e6, 1000.0 + present_interval_us);
}

TEST(HostControlsTest, ASpeedStepGoesOnAtTheNewPaceFromTheMomentOfTheChange)
{
    const ControlledRun run = run_controlled(2); // 1x to 4x
    EXPECT_EQ(run.state.speed_factor, 4.0);
    EXPECT_EQ(run.end_us, 20'992'834U);
    const double expected
        = static_cast<double>(run.acted_after_us) + static_cast<double>(run.end_us - run.acted_at_us) / 4.0;
    EXPECT_NEAR(static_cast<double>(run.real_us), expected, 1000.0 + present_interval_us);
}

// A visitor who pauses the animation at its 100th frame, steps on three
// times, and then resumes.
class SteppingFrontend final : public Frontend {
public:
    void set_host(const Host& host) { m_host = &host; }
    StartupDisplay startup_display() const override { return {}; }
    void present(const Frame& frame) override
    {
        if (frame.picture_changed)
            ++pictures;
    }
    Input pump(KeyQueue&, Wait wait, const Frame&) override
    {
        if (m_host->pauses_begun() == 100 && !controls()->state().paused && steps.empty())
            controls()->toggle_pause();
        if (wait == Wait::ForInput && controls()->state().paused) {
            steps.push_back(Step { m_host->emulated_us(), pictures });
            if (steps.size() < 4)
                controls()->step_frame();
            else
                controls()->toggle_pause();
        }
        return Input::Closed;
    }
    void give_back(const Frame&) override {}
    struct Step {
        EmulatedUs at_us = 0;
        long pictures = 0;
    };
    std::vector<Step> steps;
    long pictures = 0;

private:
    const Host* m_host = nullptr;
};

TEST(HostControlsTest, AStepFromAPauseRunsToTheNextPictureAndPausesAgain)
{
    FakeClock clock;
    SteppingFrontend frontend;
    Host host(frontend, PaceSettings { Pacing::Timed, 1.0, {} }, { char_key('\r') }, &clock);
    frontend.set_host(host);
    Screen screen(host);
    demo::Demo demo(screen);
    EXPECT_EQ(demo.run(), 0);
    ASSERT_EQ(frontend.steps.size(), 4U);
    for (std::size_t i = 1; i < frontend.steps.size(); ++i) {
        SCOPED_TRACE(i);
        // One picture more, and the emulated time of about one frame of the
        // animation (a tenth of a second), never the rest of the run.
        EXPECT_EQ(frontend.steps[i].pictures, frontend.steps[i - 1].pictures + 1);
        EXPECT_GT(frontend.steps[i].at_us, frontend.steps[i - 1].at_us);
        EXPECT_LT(frontend.steps[i].at_us - frontend.steps[i - 1].at_us, 500'000U);
    }
    // Resumed, the run goes on to its end as it would have.
    EXPECT_EQ(host.emulated_us(), 20'992'834U);
    EXPECT_FALSE(host.state().paused);
}

TEST(HostControlsTest, SpeedStepsGoThroughHalfToEightAndMaxAndStopAtTheEnds)
{
    HeadlessFrontend frontend;
    Host host(frontend, PaceSettings { Pacing::Timed, 3.0, {} });
    std::vector<std::string> labels;
    const auto step = [&](int steps) {
        host.step_speed(steps);
        labels.push_back(speed_label(host.state()));
    };
    step(1); // 3x goes to the next step up
    for (int i = 0; i < 3; ++i)
        step(1);
    for (int i = 0; i < 7; ++i)
        step(-1);
    EXPECT_EQ(labels,
        (std::vector<std::string> { "4\u00D7", "8\u00D7", "max", "max", "8\u00D7", "4\u00D7", "2\u00D7", "1\u00D7",
            "\u00BD\u00D7", "\u00BD\u00D7", "\u00BD\u00D7" }));
    host.toggle_pause();
    EXPECT_EQ(state_title("ormit-demo", host.state()), "ormit-demo \u2014 \u00BD\u00D7 \u2014 paused");
    EXPECT_EQ(state_title("ormit-demo", Controls::State {}), "ormit-demo");
    EXPECT_EQ(speed_label(Controls::State { Pacing::Timed, 0.25, false }), "0.25\u00D7");
}

} // namespace
} // namespace ormit::platform
