#pragma once
// Tells moving video from desktop updates for one head's device window: video is when at least
// three quarters of the last 30 frames each damaged most of a central band of the screen, with
// no pause of more than 300 ms between frames. Used by the window's dispatcher thread only.

#include "core/pixel/geometry/RectMap.h"
#include "core/sys/time/Clock.h"

#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::device {

// What the detector asks of a frame's damage.
class DamageCoverage {
public:
    virtual ~DamageCoverage() = default;
    virtual bool coversCentralBands(std::int32_t percent) const = 0;
};

// The coverage of a damage map whose cells know their kind and offset.
template <class V> class RectMapCoverage : public DamageCoverage {
public:
    explicit RectMapCoverage(const sys::RectMap<V>& map) : map_(map) {}
    bool coversCentralBands(std::int32_t percent) const override {
        return map_.coversCentralBands(percent);
    }

private:
    const sys::RectMap<V>& map_;
};

class IVideoDetector {
public:
    // The frame's time stamp is in ticks of the detector's clock.
    virtual void observe(std::int64_t frameTime, const DamageCoverage& damage) = 0;
    virtual bool isVideo() const = 0;
    virtual ~IVideoDetector() = default;
};

class VideoDetector : public IVideoDetector {
public:
    static constexpr std::size_t SampleCount = 30;
    static constexpr std::int64_t ResetGapMilliseconds = 300;
    static constexpr std::int32_t CoveragePercent = 90;
    static constexpr std::int32_t VideoThreshold = 750;

    // The clock is not owned.
    explicit VideoDetector(const sys::Clock& clock) : clock_(clock) {}

    void observe(std::int64_t frameTime, const DamageCoverage& damage) override;
    bool isVideo() const override;

private:
    std::vector<std::int32_t> samples_;
    std::size_t next_ = 0;
    std::int32_t sum_ = 0;
    const sys::Clock& clock_;
    std::int64_t lastObserved_ = 0;
};

} // namespace vx::nazo::vx3::device
