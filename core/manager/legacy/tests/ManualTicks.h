#pragma once
// A clock whose ticks are milliseconds and that moves only when told.

#include "core/sys/tests/TickClocks.h"

namespace vx::nazo::test {

class ManualTicks : public sys::test::MillisecondTicks {
public:
    std::int64_t now() const override { return now_; }
    void sleep(std::int32_t milliseconds) const override { now_ += milliseconds; }
    void advance(std::int64_t milliseconds) { now_ += milliseconds; }

private:
    mutable std::int64_t now_ = 0;
};

} // namespace vx::nazo::test
