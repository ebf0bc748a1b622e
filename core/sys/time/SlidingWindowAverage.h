#pragma once
// The running sum of the last N samples, for averages over a sliding window (frame rates, idle
// times, utilisations). The owner divides the sum by the number of samples held.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::nazo {

template <typename T, std::size_t N> class SlidingWindowAverage {
    static_assert(N > 0, "a window holds at least one sample");

public:
    // Until N samples are held the sample is appended; afterwards it replaces the oldest.
    void add(T sample) {
        if (samples_.size() < N) {
            samples_.push_back(sample);
        } else {
            sum_ -= samples_[static_cast<std::size_t>(position_)];
            samples_[static_cast<std::size_t>(position_)] = sample;
            position_ = (position_ + 1) % static_cast<std::int64_t>(N);
        }
        sum_ += sample;
    }

    T sum() const { return sum_; }
    std::size_t count() const { return samples_.size(); }
    // sum / count in T's own arithmetic (integer division for integer samples); 0 when empty.
    T average() const { return samples_.empty() ? T{} : sum_ / static_cast<T>(samples_.size()); }

private:
    std::vector<T> samples_;
    std::int64_t position_ = 0;
    T sum_{};
};

} // namespace vx::nazo
