/*
 * Creates the engine's figures under one owner, with their published names and starting values,
 * and can list those names again.
 */
#include "core/dez/update/EngineStatistics.h"

namespace vx::dez::update {

// syncMode and updatePending start at 1, the others at 0. Members are built in the order the
// struct declares them, whatever the order here; the sample windows, absent from this list, are
// default-constructed.
EngineStatistics::EngineStatistics(sys::instrumentation::Instrumented* owner)
    : isRunning(owner, "IsRunning", 0), updateCount(owner, "UpdateCount", 0),
      syncMode(owner, "SyncMode", 1), flippingMode(owner, "FlippingMode", 0),
      updatePending(owner, "UpdatePending", 1), syncPending(owner, "SyncPending", 0),
      renderPending(owner, "RenderPending", 0), refreshPending(owner, "RefreshPending", 0),
      updates(owner, "Updates", 0), presents(owner, "Presents", 0), pixels(owner, "Pixels", 0),
      syncTime(owner, "SyncTime", 0), updateTime(owner, "UpdateTime", 0),
      viewerCount(owner, "ViewerCount", 0), averageFrameTime(owner, "AverageFrameTime", 0),
      presentVariance(owner, "PresentVariance", 0), presentOutliers(owner, "PresentOutliers", 0),
      syncVariance(owner, "SyncVariance", 0), syncOutliers(owner, "SyncOutliers", 0),
      abortedFrames(owner, "AbortedFrames", 0), instantaneousFps(owner, "InstantanousFps", 0) {}

// The names are read back from the figures, so a renamed one needs no change here, but an added
// one must be put in at its place by hand.
std::vector<std::string> EngineStatistics::names() const {
    return {isRunning.name(),       updateCount.name(),     syncMode.name(),
            flippingMode.name(),    updatePending.name(),   syncPending.name(),
            renderPending.name(),   refreshPending.name(),  updates.name(),
            presents.name(),        pixels.name(),          syncTime.name(),
            updateTime.name(),      viewerCount.name(),     averageFrameTime.name(),
            presentVariance.name(), presentOutliers.name(), syncVariance.name(),
            syncOutliers.name(),    abortedFrames.name(),   instantaneousFps.name()};
}

} // namespace vx::dez::update
