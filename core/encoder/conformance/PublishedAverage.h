#pragma once
// A sliding-window average whose mean (sum / count, integer division) is published as a counter
// after every sample.

#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/time/SlidingWindowAverage.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::nazo::vx3::encoder {

template <std::size_t N> class PublishedAverage {
public:
    PublishedAverage(sys::instrumentation::Instrumented* owner, const std::string& name)
        : value_(owner, name, 0) {}

    void add(std::uint32_t sample) {
        window_.add(sample);
        value_ = window_.average();
    }
    std::uint32_t average() const { return value_.get(); }

private:
    SlidingWindowAverage<std::uint32_t, N> window_;
    sys::instrumentation::Counter32 value_;
};

} // namespace vx::nazo::vx3::encoder
