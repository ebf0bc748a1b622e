// Rendering, refreshing and the viewers' answers.

#include "core/dez/update/UpdateEngineLogic.h"

#include "core/sys/assert/Assert.h"

namespace vx::dez::update {

// Serves render() and refresh(). The viewers share one frame object, which each entry keeps in
// owed until the viewer answers, so a slow viewer can go on reading it after a later frame was
// handed out.
void UpdateEngineLogic::handOutFrame() {
    handedOutTime_ = now();
    const auto frame = std::make_shared<const HandedFrame>(HandedFrame{canvasDamage_, frameInfo_});
    for (auto& [viewer, entry] : viewers_) {
        // A viewer given up gets no new frame, and its owed frame stays untouched because it may
        // still be reading it.
        if (entry.silent)
            continue;
        entry.busy = true;
        const std::uint32_t number = entry.frameCounter;
        entry.frameCounter = number + 1;
        entry.owed = frame;
        // The number given to the viewer wraps at 100: counter 99 gives 99, 100 gives 0, 245 gives
        // 45. frameFinished compares answers with this number, not with the counter.
        entry.owedNumber = number % 100;
        // True means that the viewer now owes an answer. On refusal the entry is rolled back,
        // though the counter stays advanced.
        if (viewer->render(entry.owedNumber, frame->damage, frame->info)) {
            renderPendingViewers_.insert(viewer);
        } else {
            entry.busy = false;
            entry.owed.reset();
        }
    }
    releaseRetiredViews();
}

void UpdateEngineLogic::render() {
    // Cleared before the early returns below, so a render that is put off or skipped does not stay
    // requested.
    stats_.renderPending = 0;
    if (stats_.isRunning == 0)
        return;
    if (!renderPendingViewers_.empty())
        VX_ASSERT_FAILED("no viewer owes a frame when a render starts");
    renderStartTime_ = now();
    for (std::size_t position = 0; position < stacking_.size(); ++position) {
        SurfaceSlot& slot = surfaces_[stacking_[position]];
        // Leaving here keeps updateCount and the collected damage for a later render, but
        // renderStartTime_ has already moved, so the frame slot starts again.
        if (slot.has(SurfaceSlot::MoveAssembling)) {
            VX_LOG(sys::Logger::Warn) << "render put off: the surface at stacking position "
                                      << position << " has an unfinished move";
            return;
        }
        slot.damage.merge();
    }
    // Placing and hiding may just mark the composition as outdated, so several changes between two
    // frames cost one rebuild.
    if (!compositionValid_) {
        rebuildCompositionMap();
        compositionValid_ = true;
    }
    if (composition_.width() <= 0 || composition_.height() <= 0) {
        VX_LOG(sys::Logger::Verbose) << "render of an empty canvas skipped";
        return;
    }
    // The order matters: the surfaces' damage is settled before the canvas damage is built from
    // it, and the viewers receive the canvas state before the frame that goes with it.
    propagateDamage();
    buildCanvasDamage();
    sendCanvasStateToViewers();
    // Kept for a viewer that answers after it was given up, see frameFinished. stateRendered_ lets
    // nextWakeUp issue refreshes in mode 2.
    renderedState_ = composition_;
    stateRendered_ = true;
    frameInfo_.averageFrameTime = static_cast<std::int64_t>(stats_.averageFrameTime.get());
    frameInfo_.framesPerSecond = static_cast<float>(stats_.instantaneousFps.get());
    handOutFrame();
    stats_.refreshPending = 1;
    stats_.updateCount = 0;
    frameInfo_.updateStartTime = 0;
    // Done after the hand-out: emptied earlier, the damage and the moves would be missing from the
    // frame.
    for (const std::uint8_t id : stacking_) {
        SurfaceSlot& slot = surfaces_[id];
        slot.damage.reset(slot.damage.rect(), sys::DamageCell{});
        slot.moveDelta = {};
    }
    stats_.updates += 1;
    const std::int64_t spent = msSince(renderStartTime_);
    stats_.updateTime += static_cast<std::uint32_t>(spent);
    const std::int64_t sinceLast = msSince(lastRenderTime_);
    lastRenderTime_ = now();
    // The test avoids a division by zero. The result is in whole frames: 16 ms gives 62, and more
    // than 1000 ms gives 0.
    if (sinceLast > 0)
        stats_.instantaneousFps = static_cast<std::uint32_t>(1000 / sinceLast);
    fpsMeter_->onFrame();
    std::int64_t damagedArea = 0;
    // The loop reads a cell before it tests for a next one, so it needs a map with at least one
    // cell. The widths are widened to 64 bits before multiplying.
    auto at = canvasDamage_.begin();
    do {
        if (at.cell->value.kind == sys::DamageCell::Damaged)
            damagedArea += std::int64_t{at.cell->width} * at.row->height;
    } while (at.next());
    stats_.pixels += static_cast<std::uint64_t>(damagedArea);
    if (stats_.renderPending != 0)
        VX_ASSERT_FAILED("no render requested at the end of a render");
}

// Hands out a frame without new content. Its damage map is a single clean area, or a damaged one
// if the whole canvas is to be drawn again.
void UpdateEngineLogic::refresh() {
    VX_LOG(sys::Logger::Verbose) << "refresh" << (fullRefresh_ ? " of the whole canvas" : "");
    frameInfo_.updateStartTime = now();
    canvasDamage_.reset(
        composition_.rect(),
        sys::DamageCell{fullRefresh_ ? sys::DamageCell::Damaged : sys::DamageCell::Clean, 0, 0});
    handOutFrame();
    frameInfo_.updateStartTime = 0;
    // A refresh of the whole canvas leaves another refresh owed, an ordinary one does not. The
    // flag must be read here before it is cleared.
    stats_.refreshPending = fullRefresh_ ? 1 : 0;
    fullRefresh_ = false;
}

void UpdateEngineLogic::handleViewerEvent(const ICanvasViewer* viewer,
                                          const canvasViewer::Event& event) {
    switch (event.kind) {
    case canvasViewer::Event::WantsFrame:
        countUpdate();
        break;
    case canvasViewer::Event::FrameDone:
        if (!frameFinished(viewer, event.frameNumber))
            break;
        // -1 means no value yet. With two viewers reporting 4 and 7 the result is 7; a second
        // value from a sole viewer gives -2, which requestSync sends as -1.
        if (frameValue_ == -1)
            frameValue_ = event.value;
        else if (viewers_.size() == 1)
            frameValue_ = -2;
        else
            frameValue_ = std::max(frameValue_, event.value);
        VX_LOG(sys::Logger::Verbose)
            << "frame " << event.frameNumber << " done with value " << event.value;
        break;
    case canvasViewer::Event::Informational:
        VX_LOG(sys::Logger::Verbose) << "viewer note on frame " << event.frameNumber;
        break;
    case canvasViewer::Event::FrameAborted:
        if (!frameFinished(viewer, event.frameNumber))
            break;
        VX_LOG(sys::Logger::Info) << "frame " << event.frameNumber << " aborted";
        stats_.abortedFrames += 1;
        // What an aborted frame left on the viewer is uncertain, so the next refresh covers
        // everything.
        fullRefresh_ = true;
        break;
    case canvasViewer::Event::FrameSkipped:
        if (!frameFinished(viewer, event.frameNumber))
            break;
        VX_LOG(sys::Logger::Verbose) << "frame " << event.frameNumber << " skipped";
        countUpdate();
        break;
    case canvasViewer::Event::IdleSignalled:
        VX_LOG(sys::Logger::Verbose) << "viewer idle";
        break;
    default:
        break;
    }
}

// Returns false just for an answer whose number is not that of the owed frame; the caller then
// drops the event. An unregistered viewer yields true, so its value still counts.
bool UpdateEngineLogic::frameFinished(const ICanvasViewer* viewer, std::int32_t frameNumber) {
    const auto found = findViewer(viewer);
    if (found == viewers_.end()) {
        VX_LOG(sys::Logger::Info) << "frame end from a viewer that is not registered";
        return true;
    }
    ViewerEntry& entry = found->second;
    // Without this test a late answer to frame 12 would release frame 13 while the viewer still
    // draws it.
    if (entry.owed && frameNumber != static_cast<std::int32_t>(entry.owedNumber)) {
        VX_LOG(sys::Logger::Info) << "end of frame " << frameNumber
                                  << " ignored: the viewer owes frame " << entry.owedNumber;
        return false;
    }
    lastFrameDoneTime_ = now();
    renderPendingViewers_.erase(found->first);
    entry.busy = false;
    entry.owed.reset();
    // The frame answered was handed after the view it had not taken: that call has run.
    if (entry.behind && entry.frameCounter > entry.behindFrom)
        entry.behind = false;
    if (entry.silent) {
        entry.silent = false;
        VX_LOG(sys::Logger::Info) << "a viewer given up has answered: it draws again, all of it";
        // The state it holds may name a buffer the source draws into again by now.
        found->first->setCanvasState(renderedState_);
        fullRefresh_ = true;
        countUpdate();
    }
    releaseRetiredViews();
    VX_LOG(sys::Logger::Verbose) << "viewer finished its frame";
    notify(UpdateEngineEvent{0, -1, UpdateEngineEvent::FrameFinished, framesHeld()});
    return true;
}

// A viewer that was given up still counts, because its owed frame is kept.
std::int32_t UpdateEngineLogic::framesHeld() const {
    std::int32_t held = 0;
    for (const auto& [viewer, entry] : viewers_)
        held += entry.owed ? 1 : 0;
    return held;
}

// One stamp, handedOutTime_, serves for all viewers, so those still owing at the limit are given
// up together.
bool UpdateEngineLogic::giveUpSilentViewers(std::int64_t nowTicks) {
    if (renderPendingViewers_.empty() ||
        clock_.ticksToMilliseconds(nowTicks - handedOutTime_) < ViewerAnswerLimitMs)
        return false;
    for (ICanvasViewer* viewer : renderPendingViewers_) {
        VX_LOG(sys::Logger::Warn) << "a viewer has not answered its frame for "
                                  << ViewerAnswerLimitMs << " ms: it is given up";
        // It may still be reading its frame and views: both stay until it answers or goes.
        viewers_[viewer].silent = true;
    }
    // Emptied after the loop that walks it. From here on the silent viewers no longer hold back
    // renders or synchronisation requests.
    renderPendingViewers_.clear();
    // What the silent viewers show is unknown: the next frame draws everything.
    fullRefresh_ = true;
    countUpdate();
    return true;
}

} // namespace vx::dez::update
