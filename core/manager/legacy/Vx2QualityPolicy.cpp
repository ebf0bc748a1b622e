/*
 * Steers one running quality by the time frames take. beginFrame turns the span from the previous
 * beginFrame to the endFrame after it into spare time, averages it and moves the quality, then
 * stamps the new start. qualityFor bends that value for each surface, so a frame calls beginFrame,
 * then its draws, then endFrame.
 */
#include "core/manager/legacy/Vx2QualityPolicy.h"

#include "core/sys/option/MultiOption.h"

#include <algorithm>

namespace vx::nazo {

QualitySettings readQualitySettings(const sys::option::MultiOption* group) {
    QualitySettings settings;
    if (!group)
        return settings;
    const sys::option::Int* minimum = group->getInt("VX2QualityMin");
    const sys::option::Int* maximum = group->getInt("VX2QualityMax");
    const sys::option::Int* framerate = group->getInt("VX2TargetFramerate");
    // A group lacking one of the three is ignored as a whole, leaving 0, 255 and 30.
    if (minimum && maximum && framerate)
        settings = {minimum->get(), maximum->get(), framerate->get()};
    return settings;
}

Vx2QualityPolicy::Vx2QualityPolicy(const sys::Identity* parent,
                                   const sys::option::MultiOption* group, const sys::Clock& clock)
    : Identity("Vx2QualityPolicy", parent), Logged("Vx2QualityPolicy"),
      averageIdle_(this, "Average idle time (ms)", 0), fullScreen_(this, "FullScreenMode", 0),
      clock_(clock), quality_(this, "Quality", 255) {
    const QualitySettings settings = readQualitySettings(group);
    configuredMinimum_ = effectiveMinimum_ = std::max(settings.minimum, 16);
    maximum_ = std::min(settings.maximum, 255);
    const std::int32_t framerate = std::clamp(settings.framerate, 1, 60);
    // 30 frames per second gives 1000 / 30 - 1 = 32 ms; the clamp above keeps the divisor from
    // being zero.
    targetPeriod_ = 1000 / framerate - 1;
    quality_ = static_cast<std::uint32_t>(std::min(std::max(255, configuredMinimum_), maximum_));
}

void Vx2QualityPolicy::setTextContent(bool text) {
    // Draws feel the new floor at once through clamped(); the running quality itself takes it up
    // in a later beginFrame.
    effectiveMinimum_ = text ? TextFloor : configuredMinimum_;
}

std::int32_t Vx2QualityPolicy::clamped(std::int32_t q) const {
    // The maximum wins where the two bounds cross.
    return std::min(std::max(q, effectiveMinimum_), maximum_);
}

void Vx2QualityPolicy::beginFrame(const sys::DamageMap& damage) {
    fullScreen_ = damage.coversCentralBands(100) ? 1u : 0u;
    // Before the first endFrame there is no render time to measure, so the starting quality
    // stands.
    if (frameEnded_) {
        const auto renderTime =
            static_cast<std::int32_t>(clock_.ticksToMilliseconds(lastFrameEnd_ - lastFrameStart_));
        idle_.add(targetPeriod_ - renderTime);
        const std::int32_t average = idle_.average();
        averageIdle_ = static_cast<std::uint32_t>(average);
        std::int32_t q = quality();
        // An average of 12 ms adds (12 + 8) / 10 = 2, one of -10 ms takes away 3, and 1 ms changes
        // nothing.
        if (average >= 2 && q < 255)
            q = std::min(q + (average + 8) / 10, 255);
        else if (average <= 0 && q > 16)
            q = std::max(q + (average - 5) / 5, 16);
        quality_ = static_cast<std::uint32_t>(clamped(q));
    }
    lastFrameStart_ = clock_.now();
}

std::int32_t Vx2QualityPolicy::qualityFor(bool rgbSurface) const {
    const std::int32_t q = quality();
    std::int32_t chosen = 0;
    // A running quality of 100 draws RGB content at 128; one of 255 draws other or full-screen
    // content at 224.
    if (!fullScreen() && rgbSurface)
        chosen = std::min(q <= TextFloor ? TextFloor : q, 255);
    else
        chosen = std::min(q <= 16 ? 16 : q, NonRgbCap);
    return clamped(chosen);
}

void Vx2QualityPolicy::endFrame() {
    const std::int64_t now = clock_.now();
    if (frameEnded_)
        VX_LOG(sys::Logger::Verbose)
            << clock_.ticksToMilliseconds(now - lastFrameEnd_) << " ms since the last frame";
    lastFrameEnd_ = now;
    frameEnded_ = true;
}

} // namespace vx::nazo
