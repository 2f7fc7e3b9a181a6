#pragma once
// Counted loops over a SingleReal counter: the counter is set to its first
// value, and before every pass (the first included) the loop ends once the
// counter has passed the bound; after every pass the step is added in single
// precision.

#include "screen/types.hpp"

#include <cstdint>

namespace ormit::demo {

constexpr bool counted_loop_done(SingleReal counter, SingleReal bound, SingleReal step)
{
    return step >= 0.0F ? bound < counter : counter < bound;
}

constexpr SingleReal counted_loop_next(SingleReal counter, SingleReal step)
{
    return static_cast<SingleReal>(counter + step);
}

// A counted loop whose passes do nothing: how many it makes and the counter
// it leaves. Where the counter's first value, step and bound are whole
// numbers below 2^24 in size (every value it takes is then exact), in closed
// form; otherwise pass by pass.
struct CountedPasses {
    std::uint32_t passes = 0;
    SingleReal counter = 0.0F;
};

constexpr CountedPasses count_empty_loop(SingleReal first, SingleReal bound, SingleReal step)
{
    constexpr SingleReal exact = 16'777'216.0F; // 2^24
    const auto whole
        = [](SingleReal value) { return value == static_cast<SingleReal>(static_cast<std::int32_t>(value)); };
    if (step > 0.0F && whole(first) && whole(step) && whole(bound) && first > -exact && bound < exact - step) {
        if (bound < first)
            return CountedPasses { 0, first };
        const auto passes
            = static_cast<std::uint32_t>((static_cast<std::int32_t>(bound) - static_cast<std::int32_t>(first))
                  / static_cast<std::int32_t>(step))
            + 1;
        return CountedPasses { passes, first + static_cast<SingleReal>(passes) * step };
    }
    CountedPasses loop { 0, first };
    while (!counted_loop_done(loop.counter, bound, step) && loop.passes < 0xFFFF'FFFFU) {
        ++loop.passes;
        loop.counter = counted_loop_next(loop.counter, step);
    }
    return loop;
}

} // namespace ormit::demo
