#pragma once
// The last 100 samples of a timing figure with their running sum, so that a mean costs one
// division. Sums are kept in 64 bits, so no window of 32-bit samples can overflow.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::dez::update {

template <class Sample> class SampleWindow {
public:
    static constexpr std::size_t Capacity = 100;

    // Until the window is full, the sample is appended; then it replaces the oldest one.
    void add(Sample sample) {
        if (samples_.size() < Capacity) {
            samples_.push_back(sample);
        } else {
            sum_ -= static_cast<std::int64_t>(samples_[ring_]);
            samples_[ring_] = sample;
            ring_ = ring_ + 1 == Capacity ? 0 : ring_ + 1;
        }
        sum_ += static_cast<std::int64_t>(sample);
    }

    // The sum divided by the count in unsigned integer division; 0 for an empty window.
    std::uint64_t integerMean() const {
        return samples_.empty() ? 0 : static_cast<std::uint64_t>(sum_) / samples_.size();
    }

    double mean() const {
        return samples_.empty() ? 0.0
                                : static_cast<double>(sum_) / static_cast<double>(samples_.size());
    }

    // The population variance, truncated toward zero; 0 for an empty window.
    std::uint32_t variance() const {
        if (samples_.empty())
            return 0;
        const double m = mean();
        double squares = 0;
        for (const Sample sample : samples_) {
            const double deviation = static_cast<double>(sample) - m;
            squares += deviation * deviation;
        }
        const double result = squares / static_cast<double>(samples_.size());
        return result >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(result);
    }

private:
    // The tests' view of the samples held and their sum.
    friend struct SampleWindowTestAccess;

    std::vector<Sample> samples_;
    std::size_t ring_ = 0;
    std::int64_t sum_ = 0;
};

} // namespace vx::dez::update
