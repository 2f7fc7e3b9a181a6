/*
 * Reads the standard steady clock as microseconds since its epoch, and sleeps until a time point
 * given on that same scale.
 */
#include "platform/clock.hpp"

#include <chrono>
#include <thread>

namespace ormit::platform {

RealUs SteadyClock::now_us() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadyClock::sleep_until(RealUs when)
{
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(when)));
}

} // namespace ormit::platform
