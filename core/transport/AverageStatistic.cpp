/*
 * Keeps a ring of recent samples with a running sum, so that a new sample needs no pass over the
 * window.
 */
#include "core/transport/AverageStatistic.h"

namespace vx::nazo::vx3::transport {

AverageStatistic::AverageStatistic(sys::instrumentation::Instrumented* owner,
                                   const std::string& name)
    : value_(owner, name, 0) {
    samples_.reserve(Window);
}

void AverageStatistic::addSample(std::int32_t sample) {
    if (samples_.size() == Window) {
        // next_ is the oldest slot once the window is full: sample 101 replaces sample 1.
        sum_ -= samples_[next_];
        samples_[next_] = sample;
        next_ = next_ + 1 == Window ? 0 : next_ + 1;
    } else {
        samples_.push_back(sample);
    }
    sum_ += sample;
    // The cast keeps a negative sum from being divided as unsigned; samples -1 and -2 give -1.
    const std::int64_t mean = sum_ / static_cast<std::int64_t>(samples_.size());
    value_.set(static_cast<std::uint32_t>(static_cast<std::int32_t>(mean)));
}

} // namespace vx::nazo::vx3::transport
