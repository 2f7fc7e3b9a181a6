#pragma once
// The real clock the Host keeps the emulated one against, handed in so that
// tests can run the pace on a clock of their own.

#include <cstdint>

namespace ormit::platform {

// Microseconds on a clock that only goes forward.
using RealUs = std::int64_t;

class Clock {
public:
    virtual ~Clock() = default;
    virtual RealUs now_us() const = 0;
    // Returns at that time or later; at once when it has passed.
    virtual void sleep_until(RealUs when) = 0;
};

// The process's steady clock.
class SteadyClock final : public Clock {
public:
    RealUs now_us() const override;
    void sleep_until(RealUs when) override;
};

} // namespace ormit::platform
