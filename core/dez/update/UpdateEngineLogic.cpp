/*
 * Keeps each viewer supplied with its own views of the placed surfaces and decides when replaced
 * views may be destroyed. A new viewer is handed views of the surfaces that have one, then the
 * composition; sendSurfaceToViewers() replaces a view later on. Replaced views wait in
 * retiredViews_ until releaseRetiredViews() finds no viewer that owes a frame or is behind.
 * Adding, moving and removing viewers also updates the figures in stats_ that pacing reads. At the
 * end, flushPending() or detachViewers() empties the viewer list.
 */
#include "core/dez/update/UpdateEngineLogic.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"

#include <limits>

namespace vx::dez::update {

UpdateEngineLogic::UpdateEngineLogic(const sys::Identity* parent, const sys::Clock& clock)
    : sys::Identity("UpdateEngineLogic", sys::Identity::contextOf(parent), parent),
      sys::Logger::Logged("UpdateEngineLogic", sys::Identity::contextOf(parent)), stats_(this),
      clock_(clock), fpsMeter_(sys::Logger::createFrameRateCounter()) {
    composition_.reset({0, 0, 0, 0}, sys::noSurface);
}

UpdateEngineLogic::~UpdateEngineLogic() {
    // Viewers' views go before the surfaces they read.
    viewers_.clear();
    retiredViews_.clear();
}

std::int64_t UpdateEngineLogic::msSince(std::int64_t stamp) const {
    return clock_.ticksToMilliseconds(now() - stamp);
}

void UpdateEngineLogic::countUpdate() {
    stats_.updateCount += 1;
    stats_.updatePending = 1;
    stats_.refreshPending = 1;
}

// Running takes at least one viewer and one stacked surface, so this must be called after either
// list changes.
void UpdateEngineLogic::recomputeRunning() {
    stats_.isRunning = (!viewers_.empty() && !stacking_.empty()) ? 1 : 0;
}

std::map<ICanvasViewer*, UpdateEngineLogic::ViewerEntry>::iterator
UpdateEngineLogic::findViewer(const ICanvasViewer* viewer) {
    // The map's keys are non-const pointers; the cast serves the lookup, and the viewer itself is
    // not touched.
    return viewers_.find(const_cast<ICanvasViewer*>(viewer));
}

void UpdateEngineLogic::retire(std::unique_ptr<sys::Surface> view) {
    if (view)
        retiredViews_.push_back(std::move(view));
}

bool UpdateEngineLogic::anyFrameOwed() const {
    for (const auto& [viewer, entry] : viewers_)
        if (entry.owed)
            return true;
    return false;
}

bool UpdateEngineLogic::anyViewerBehind() const {
    for (const auto& [viewer, entry] : viewers_)
        if (entry.behind)
            return true;
    return false;
}

// The list does not record which viewer was handed which view, so one viewer that owes a frame or
// is behind holds back all retired views.
void UpdateEngineLogic::releaseRetiredViews() {
    if (!retiredViews_.empty() && !anyFrameOwed() && !anyViewerBehind())
        retiredViews_.clear();
}

void UpdateEngineLogic::giveSurfaceToViewer(std::uint8_t id, ICanvasViewer* viewer,
                                            ViewerEntry& entry) {
    const SurfaceSlot& slot = surfaces_[id];
    std::unique_ptr<sys::Surface> own = slot.surface->transformed(slot.surfaceToCanvas);
    // Without a new view the entry stays unchanged, and the viewer keeps the view it had.
    if (!own) {
        VX_LOG(sys::Logger::Error) << "no view of surface " << int{id} << " for a viewer";
        return;
    }
    if (!viewer->addSurface(id, own.get())) {
        VX_LOG(sys::Logger::Warn) << "a viewer did not take its view of surface " << int{id}
                                  << " in time: the views it was handed stay until it catches up";
        entry.behind = true;
        // Notes how far the frame count had got, so that the answer to an earlier frame can be
        // told from one that proves the viewer has caught up.
        entry.behindFrom = entry.frameCounter;
    }
    // The old view is retired rather than destroyed because the viewer may still read it for a
    // frame it owes. On the first handover the entry is null, which retire() ignores.
    auto& held = entry.views[id];
    retire(std::move(held));
    held = std::move(own);
}

void UpdateEngineLogic::sendSurfaceToViewers(std::uint8_t id) {
    for (auto& [viewer, entry] : viewers_)
        giveSurfaceToViewer(id, viewer, entry);
    // Released after the loop, not inside it: a viewer later in the loop may still fall behind.
    releaseRetiredViews();
}

// Moves the views out of the entries without calling any viewer; telling viewers to drop the
// surface is up to the caller.
void UpdateEngineLogic::retireViews(std::uint8_t id) {
    for (auto& [viewer, entry] : viewers_) {
        const auto found = entry.views.find(id);
        if (found != entry.views.end()) {
            retire(std::move(found->second));
            entry.views.erase(found);
        }
    }
    releaseRetiredViews();
}

void UpdateEngineLogic::sendCanvasStateToViewers() {
    // A viewer given up gets the state with the first render after it has answered; a stuck one
    // would hold up every render of the canvas meanwhile.
    for (auto& [viewer, entry] : viewers_)
        if (!entry.silent)
            viewer->setCanvasState(composition_);
    stateRendered_ = false;
}

void UpdateEngineLogic::addViewer(ICanvasViewer* viewer, const CanvasPlacement& placement) {
    if (viewers_.count(viewer) != 0)
        VX_ASSERT_FAILED("viewer not registered yet");
    viewer->setPlacement(placement);
    ViewerEntry& entry = viewers_[viewer];
    entry.frameCounter = 0;
    entry.busy = false;
    for (std::size_t id = 0; id < SlotCount; ++id) {
        const SurfaceSlot& slot = surfaces_[id];
        if (slot.has(SurfaceSlot::Defined) && slot.view)
            giveSurfaceToViewer(static_cast<std::uint8_t>(id), viewer, entry);
    }
    releaseRetiredViews();
    stats_.viewerCount = static_cast<std::uint32_t>(viewers_.size());
    // The state follows the views, so the viewer has been offered the surfaces before it is told
    // where they show.
    sendCanvasStateToViewers();
    countUpdate();
    recomputeRunning();
}

void UpdateEngineLogic::moveViewer(ICanvasViewer* viewer, const CanvasPlacement& placement) {
    if (viewers_.count(viewer) == 0)
        VX_ASSERT_FAILED("moved viewer is registered");
    viewer->setPlacement(placement);
    countUpdate();
    recomputeRunning();
}

void UpdateEngineLogic::removeViewer(ICanvasViewer* viewer) {
    const auto found = viewers_.find(viewer);
    if (found == viewers_.end()) {
        VX_ASSERT_FAILED("removed viewer is registered");
        return;
    }
    viewer->setPlacement(CanvasPlacement{});
    for (std::size_t id = 0; id < SlotCount; ++id) {
        // Called for each defined id, whether or not this viewer holds a view of it.
        if (surfaces_[id].has(SurfaceSlot::Defined))
            viewer->removeSurface(static_cast<std::uint8_t>(id));
    }
    renderPendingViewers_.erase(viewer);
    // The viewer was told to drop every surface; its views may go once no frame is owed.
    for (auto& [id, view] : found->second.views)
        retire(std::move(view));
    // Read before the entry is erased, and needed for the event below. If two viewers owe a frame,
    // removing the first leaves one held and raises nothing; removing the second leaves 0 and
    // raises FrameFinished.
    const bool heldFrame = found->second.owed != nullptr;
    viewers_.erase(found);
    // Must follow the erasure: while the entry exists, its own owed frame or behind mark would
    // hold the views back.
    releaseRetiredViews();
    if (heldFrame && framesHeld() == 0)
        // A source waiting for its frame to be let go would otherwise wait for a viewer gone.
        notify(UpdateEngineEvent{0, -1, UpdateEngineEvent::FrameFinished, 0});
    stats_.viewerCount = static_cast<std::uint32_t>(viewers_.size());
    recomputeRunning();
    if (stats_.isRunning == 0) {
        stats_.updates = 0;
        stats_.instantaneousFps = 0;
    }
}

void UpdateEngineLogic::sendToViewer(ICanvasViewer* viewer, const CanvasMessage& message) {
    // A message for a viewer that is not registered is dropped without a log line.
    if (viewers_.count(viewer) != 0)
        viewer->deliverMessage(message);
}

void UpdateEngineLogic::flushPending() {
    if (viewers_.empty())
        return;
    VX_LOG(sys::Logger::Warn) << viewers_.size() << " viewers still registered at the end";
    // removeViewer() erases the entry, so each round starts again from begin() instead of keeping
    // an iterator.
    while (!viewers_.empty())
        removeViewer(viewers_.begin()->first);
}

void UpdateEngineLogic::detachViewers() {
    while (!viewers_.empty()) {
        ICanvasViewer* const viewer = viewers_.begin()->first;
        try {
            removeViewer(viewer);
        } catch (...) {
            VX_LOG(sys::Logger::Error)
                << "a viewer failed while it was detached: " << sys::describeCurrentException();
            // Erasing by key here guarantees progress: otherwise the loop would meet the same
            // failing viewer again. Both calls do nothing if removeViewer() had already got that
            // far.
            renderPendingViewers_.erase(viewer);
            viewers_.erase(viewer);
        }
    }
}

void UpdateEngineLogic::resetClock() {
    // One reading serves all the stamps, so intervals measured from them start at 0 rather than at
    // the clock's whole value.
    const std::int64_t t = now();
    syncRequestTime_ = t;
    renderStartTime_ = t;
    lastFrameDoneTime_ = t;
    lastFrameStartTime_ = t;
    lastPresentTime_ = t;
    lastSyncAnswerTime_ = t;
    handedOutTime_ = t;
    frameInfo_.updateStartTime = 0;
    frameInfo_.averageFrameTime = 0;
}

void UpdateEngineLogic::checkForcedUpdate() {
    // At 1999 updates nothing happens. At 2000 with neither flag set, countUpdate() raises the
    // count to 2001 and sets updatePending, so the next call does nothing while that update is
    // pending.
    if (stats_.updateCount >= ForcedUpdateCount && stats_.updatePending == 0 &&
        stats_.syncPending == 0) {
        VX_LOG(sys::Logger::Info) << stats_.updateCount.get()
                                  << " updates without a render: one is forced";
        countUpdate();
    }
}

} // namespace vx::dez::update
