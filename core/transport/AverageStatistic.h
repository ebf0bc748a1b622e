#pragma once
// A running average over the last 100 integer samples, published as a named counter.

#include "core/sys/instrumentation/Instrumented.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::nazo::vx3::transport {

class AverageStatistic {
public:
    static constexpr std::size_t Window = 100;

    AverageStatistic(sys::instrumentation::Instrumented* owner, const std::string& name);

    void addSample(std::int32_t sample);
    // The published average: 0 without samples, else the integer mean of the window.
    std::int32_t average() const { return static_cast<std::int32_t>(value_.get()); }

private:
    std::vector<std::int32_t> samples_;
    std::uint64_t next_ = 0;
    // 64 bits: a window of 100 large samples cannot overflow it.
    std::int64_t sum_ = 0;
    sys::instrumentation::Counter32 value_;
};

} // namespace vx::nazo::vx3::transport
