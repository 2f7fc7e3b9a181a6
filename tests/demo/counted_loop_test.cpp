/*
 * Checks the shortcut for empty counted loops against the same loop run pass by pass, comparing
 * the number of passes and the counter's final value.
 */
#include "demo/counted_loop.hpp"

#include <gtest/gtest.h>

#include <random>

namespace ormit::demo {
namespace {

CountedPasses pass_by_pass(SingleReal first, SingleReal bound, SingleReal step)
{
    CountedPasses loop { 0, first };
    // The test comes before the pass, so a start beyond the bound gives no passes and leaves the
    // counter at first.
    while (!counted_loop_done(loop.counter, bound, step)) {
        ++loop.passes;
        loop.counter = counted_loop_next(loop.counter, step);
    }
    return loop;
}

void expect_same(SingleReal first, SingleReal bound, SingleReal step)
{
    const CountedPasses expected = pass_by_pass(first, bound, step);
    const CountedPasses got = count_empty_loop(first, bound, step);
    EXPECT_EQ(got.passes, expected.passes) << first << " to " << bound << " step " << step;
    EXPECT_EQ(got.counter, expected.counter) << first << " to " << bound << " step " << step;
}

TEST(CountedLoopTest, AnEmptyLoopCountedAtOnceMakesThePassesOfTheLoopItself)
{
    struct Case {
        SingleReal first, bound, step;
    };
    // From -5 to 5 by 3 the counter takes -5, -2, 1 and 4: four passes, left at 7. The last case
    // ends at 2^24, where a float can no longer grow by 1.
    const Case cases[] = {
        { 1.0F, 300.0F, 1.0F }, // the demo's pause: 300 passes, the counter left at 301
        { 1.0F, 1.0F, 1.0F }, { 2.0F, 1.0F, 1.0F }, // no pass at all
        { -5.0F, 5.0F, 3.0F }, { 0.0F, 16'777'000.0F, 4096.0F }, { 0.5F, 10.0F, 1.0F }, // not whole: pass by pass
        { 1.0F, 10.5F, 0.25F }, { 16'777'200.0F, 16'777'215.0F, 1.0F }, // near 2^24
    };
    for (const Case& c : cases)
        expect_same(c.first, c.bound, c.step);
    EXPECT_EQ(count_empty_loop(1.0F, 300.0F, 1.0F).passes, 300U);
    EXPECT_EQ(count_empty_loop(1.0F, 300.0F, 1.0F).counter, 301.0F);

    // The fixed seed repeats the same trials on every run. Steps start at 1 because a step of 0
    // would never reach the bound.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> value(-3000, 3000);
    std::uniform_int_distribution<int> step(1, 50);
    for (int trial = 0; trial < 2000; ++trial)
        expect_same(static_cast<SingleReal>(value(random)), static_cast<SingleReal>(value(random)),
            static_cast<SingleReal>(step(random)));
}

} // namespace
} // namespace ormit::demo
