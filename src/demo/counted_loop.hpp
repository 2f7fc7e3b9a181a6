#pragma once
// Counted loops over a SingleReal counter: the counter is set to its first
// value, and before every pass (the first included) the loop ends once the
// counter has passed the bound; after every pass the step is added in single
// precision.

#include "screen/types.hpp"

namespace ormit::demo {

constexpr bool counted_loop_done(SingleReal counter, SingleReal bound, SingleReal step)
{
    return step >= 0.0F ? bound < counter : counter < bound;
}

constexpr SingleReal counted_loop_next(SingleReal counter, SingleReal step)
{
    return static_cast<SingleReal>(counter + step);
}

} // namespace ormit::demo
