#pragma once
// A clock that moves only when told to: one tick per microsecond.
#include "core/sys/tests/TickClocks.h"

#include <atomic>

namespace vx::nazo::vx3::transport::test {

class ManualClock : public sys::test::MicrosecondTicks {
public:
    std::int64_t now() const override { return now_.load(); }
    void sleep(std::int32_t milliseconds) const override { advance(milliseconds * 1000LL); }

    void advance(std::int64_t microseconds) const { now_ += microseconds; }
    void set(std::int64_t microseconds) const { now_ = microseconds; }

private:
    // Mutable through a const clock: the code under test holds it as const.
    mutable std::atomic<std::int64_t> now_{1000000};
};

} // namespace vx::nazo::vx3::transport::test
