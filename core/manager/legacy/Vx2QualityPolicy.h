#pragma once
// The quality at which a first-generation device window draws: one running value between 16 and
// 255 that rises while frames finish with time to spare against the target frame period and
// falls when they do not, bent per draw by the kind of surface and by full-screen content.
// Called on the device window's dispatcher thread only; it has no lock.

#include "core/pixel/geometry/DamageCell.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/time/Clock.h"
#include "core/sys/time/SlidingWindowAverage.h"

#include <cstdint>

namespace vx::sys::option {
class MultiOption;
}

namespace vx::nazo {

struct QualitySettings {
    std::int32_t minimum = 0;
    std::int32_t maximum = 255;
    std::int32_t framerate = 30;
};

// The defaults without a group; otherwise "VX2QualityMin", "VX2QualityMax" and
// "VX2TargetFramerate", and only when all three are in the group.
QualitySettings readQualitySettings(const sys::option::MultiOption* group);

class Vx2QualityPolicy : public sys::instrumentation::Instrumented,
                         public virtual sys::Logger::Logged {
public:
    static constexpr std::int32_t TextFloor = 128;
    static constexpr std::int32_t NonRgbCap = 224;

    // The clock and the group outlive the construction; the clock also the policy.
    Vx2QualityPolicy(const sys::Identity* parent, const sys::option::MultiOption* group,
                     const sys::Clock& clock);
    ~Vx2QualityPolicy() override = default;

    void setTextContent(bool text);
    void beginFrame(const sys::DamageMap& damage);
    std::int32_t qualityFor(bool rgbSurface) const;
    void endFrame();

    std::int32_t quality() const { return static_cast<std::int32_t>(quality_.get()); }
    bool fullScreen() const { return fullScreen_.get() != 0; }

private:
    // The tests' view of its state.
    friend struct Vx2QualityPolicyTestAccess;

    std::int32_t clamped(std::int32_t q) const;

    SlidingWindowAverage<std::int32_t, 6> idle_;
    sys::instrumentation::Level32 averageIdle_;
    sys::instrumentation::Counter32 fullScreen_;
    std::int32_t effectiveMinimum_ = 16;
    std::int32_t configuredMinimum_ = 16;
    std::int32_t maximum_ = 255;
    std::int32_t targetPeriod_ = 32;
    std::int64_t lastFrameEnd_ = 0;
    std::int64_t lastFrameStart_ = 0;
    // A clock may read 0 at a real frame end, so the first end is kept apart from the time.
    bool frameEnded_ = false;
    const sys::Clock& clock_;
    sys::instrumentation::Counter32 quality_;
};

} // namespace vx::nazo
