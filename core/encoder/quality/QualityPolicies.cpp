/*
 * Builds the policy objects for a head and hands their ownership to the caller. Where two policies
 * work together, a composite or a selecting policy owns both and forwards the frame notifications
 * to them.
 */
#include "core/encoder/quality/QualityPolicies.h"

#include "core/encoder/quality/CompositeQualityPolicy.h"
#include "core/encoder/quality/IdleTimeQualityPolicy.h"
#include "core/encoder/quality/IfbMaximisingQualityPolicy.h"
#include "core/encoder/quality/QualityBoundsFromRegistry.h"
#include "core/encoder/quality/QualityPolicy.h"
#include "core/encoder/quality/UhdVideoQualityPolicy.h"
#include "core/sys/time/StopWatchClock.h"

namespace vx::nazo::vx3::encoder {

std::unique_ptr<IQualityPolicy> createTindleQualityPolicy() {
    std::vector<std::unique_ptr<IQualityPolicy>> members;
    // This member also limits the maximum; the idle-time member returns 255 there and limits the
    // quality alone.
    members.push_back(std::make_unique<IfbMaximisingQualityPolicy>());
    members.push_back(createIdleTimeQualityPolicy());
    return std::make_unique<CompositeQualityPolicy>(std::move(members));
}

std::unique_ptr<IQualityPolicy>
createStreamQualityPolicy(const std::vector<std::uint8_t>& cyclingQualities) {
    // A cycling list replaces the feedback policies entirely, so the registry bounds are not even
    // created.
    if (!cyclingQualities.empty())
        return std::make_unique<CyclingQualityPolicy>(cyclingQualities);
    // One object shared by both policies, so they work from the same settings and a single watch.
    auto bounds = std::make_shared<QualityBoundsFromRegistry>("Core");
    std::unique_ptr<IQualityPolicy> video;
    // The mode is read once, here. A later change of the setting does not add or remove the video
    // policy of a head already built.
    if (bounds->getBounds().mode != 1)
        video = std::make_unique<UhdVideoQualityPolicy>(bounds);
    return std::make_unique<QualityPolicy>(
        std::make_unique<IdleTimeQualityPolicy>(sys::StopWatchClock::instance(), bounds),
        std::move(video));
}

std::unique_ptr<IQualityPolicy> createIdleTimeQualityPolicy() {
    return std::make_unique<IdleTimeQualityPolicy>(
        sys::StopWatchClock::instance(), std::make_shared<QualityBoundsFromRegistry>("Core"));
}

} // namespace vx::nazo::vx3::encoder
