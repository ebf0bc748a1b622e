// The update operations that report damage and moves and mark the rhythm of the frames.

#include "core/dez/update/CanvasMaps.h"
#include "core/dez/update/UpdateEngineLogic.h"

#include "core/pixel/geometry/Geometry.h"
#include "core/pixel/geometry/RectangleRuns.h"
#include "core/sys/assert/Assert.h"

#include <cmath>

namespace vx::dez::update {

using sys::DamageCell;
using sys::geometry::RectL;

// Looks the slot up and returns null after logging when it is not defined, so callers must test
// the pointer. The operation text is the start of the log line: "damage of" with id 7 reads
// "damage of surface 7, which is not defined".
SurfaceSlot* UpdateEngineLogic::definedSlot(std::uint8_t id, const char* operation) {
    SurfaceSlot& slot = surfaces_[id];
    if (slot.has(SurfaceSlot::Defined))
        return &slot;
    VX_LOG(sys::Logger::Error) << operation << " surface " << int{id} << ", which is not defined";
    return nullptr;
}

void UpdateEngineLogic::damageSurface(std::uint8_t id, RectL rect) {
    SurfaceSlot* const placed = definedSlot(id, "damage of");
    if (placed == nullptr || !placed->has(SurfaceSlot::Placed))
        return;
    SurfaceSlot& slot = *placed;
    if (stats_.renderPending != 0)
        VX_ASSERT_FAILED("no render requested while damage arrives");
    // In mode 2 the damaged area is also painted into the composition under this id, in canvas
    // coordinates. It is the bounds of the view when wholeDamage is set, otherwise the reported
    // rectangle mapped through surfaceToCanvas, before it is widened below.
    if (stats_.syncMode == 2) {
        const RectL claimed = slot.wholeDamage
                                  ? sys::geometry::innerRect(slot.view->bounds())
                                  : sys::geometry::transformRect(slot.surfaceToCanvas, rect);
        composition_.paint(claimed, id);
    } else if (stats_.flippingMode == 0 && slot.zOrder > 0) {
        countUpdate();
    }
    // Counted before the size test, so a report with an empty rectangle still counts as an update
    // for modeZeroWait and modeOneWait although it paints nothing.
    stats_.updateCount += 1;
    if (rect.width < 1 || rect.height < 1)
        return;
    // Widens to at least 8 by 8 towards the right and the bottom, since x and y stay: a 3x20
    // report is painted as 8x20.
    rect.width = std::max(rect.width, 8);
    rect.height = std::max(rect.height, 8);
    slot.damage.paint(rect, DamageCell{DamageCell::Damaged});
}

void UpdateEngineLogic::moveRect(const MoveOp& op) {
    const std::uint8_t id = op.head.surfaceId;
    if (op.toSurfaceId != id) {
        VX_LOG(sys::Logger::Error) << "move from surface " << int{id} << " to surface "
                                   << int{op.toSurfaceId} << " refused";
        return;
    }
    SurfaceSlot* const placed = definedSlot(id, "move in");
    if (placed == nullptr || !placed->has(SurfaceSlot::Placed))
        return;
    SurfaceSlot& slot = *placed;
    if (stats_.renderPending != 0)
        VX_ASSERT_FAILED("no render requested while a move arrives");
    const RectL source{op.x, op.y, op.width, op.height};
    // A move is kept as a move just when the source is shown at its own size. A 640x480 source
    // placed at 1280x960 takes the other branch, which marks the destination as damaged.
    if (slot.sourceRect.width == slot.placement.width &&
        slot.sourceRect.height == slot.placement.height) {
        canvasMaps::moveDamage(slot.damage, source, op.toX, op.toY, slot.moveMap);
        if (op.lastPart != 0) {
            // The assembled map is demoted, then handed to the damage map, and is emptied last;
            // emptying it sooner would lose the move.
            canvasMaps::forEachCell(slot.moveMap, canvasMaps::demoteSmallMove);
            nazo::copyCellsWhere(
                slot.damage, [](const DamageCell& cell) { return cell.kind != DamageCell::Clean; },
                slot.moveMap, 0, 0);
            slot.damage.merge();
            slot.moveMap.reset(slot.moveMap.rect(), DamageCell{});
            slot.flags &= ~SurfaceSlot::MoveAssembling;
        } else {
            // While this flag is set render() returns early. The parts must follow one another,
            // because applyUpdateOp drops unfinished moves on an operation of another kind.
            slot.flags |= SurfaceSlot::MoveAssembling;
        }
    } else {
        slot.damage.paint({op.toX, op.toY, op.width, op.height}, DamageCell{DamageCell::Damaged});
    }
    stats_.updateCount += 1;
}

// Returns false with nothing changed while a viewer owes a frame, and applyUpdateOp passes that on
// to its caller.
bool UpdateEngineLogic::resetCanvas(std::uint8_t modeRequest, std::int32_t syncId) {
    if (!renderPendingViewers_.empty()) {
        VX_LOG(sys::Logger::Warn) << "reset put off: viewers still owe a frame";
        return false;
    }
    // Relies on hideSurface erasing the id from stacking_, which brings a new surface to the front
    // each round. Hiding comes before removal because removeSurface logs an error for a surface
    // still shown.
    while (!stacking_.empty())
        hideSurface(stacking_.front());
    for (std::size_t id = 0; id < SlotCount; ++id) {
        if (surfaces_[id].has(SurfaceSlot::Defined))
            removeSurface(static_cast<std::uint8_t>(id));
    }
    composition_.reset({0, 0, 0, 0}, sys::noSurface);
    // Requests 0, 1, 2 and unknown ones keep mode 1, requests 3 and 4 give mode 0, and request 8
    // gives mode 2.
    std::uint32_t mode = 1;
    switch (modeRequest) {
    case 0:
    case 1:
    case 2:
        break;
    case 3:
        VX_LOG(sys::Logger::Warn) << "reset to unsynchronised frames";
        VX_LOG(sys::Logger::Warn) << "the source will not be asked for its frames";
        mode = 0;
        break;
    case 4:
        VX_LOG(sys::Logger::Warn) << "reset to unsynchronised frames";
        mode = 0;
        break;
    case 8:
        mode = 2;
        break;
    default:
        VX_LOG(sys::Logger::Warn) << "reset with unknown mode request " << int{modeRequest};
        break;
    }
    stats_.syncMode = mode;
    VX_LOG(sys::Logger::Info) << "canvas reset, synchronisation mode " << mode;
    recomputeRunning();
    // Work asked for before the reset is forgotten. With syncPending cleared, a late answer to an
    // old request is logged and dropped by takeSyncAnswer.
    stats_.updatePending = 0;
    stats_.syncPending = 0;
    stats_.renderPending = 0;
    stats_.refreshPending = 0;
    syncId_ = syncId;
    return true;
}

void UpdateEngineLogic::recordInterval(std::int64_t& stamp, SampleWindow<std::uint32_t>& window,
                                       Statistic32& variance, Statistic32& outliers) {
    const std::int64_t t = now();
    // The clamp keeps the cast to 32 bits from wrapping; a negative difference becomes 0.
    const std::int64_t elapsed = std::clamp<std::int64_t>(clock_.ticksToMilliseconds(t - stamp), 0,
                                                          std::int64_t{0xFFFFFFFF});
    const auto sample = static_cast<std::uint32_t>(elapsed);
    window.add(sample);
    variance = window.variance();
    stamp = t;
    // The mean is taken after the sample was added, and the deviation is truncated: against a mean
    // of 16.5, a sample of 20 (3.5) is no outlier, while 21 (4.5) is.
    const double deviation = std::fabs(static_cast<double>(sample) - window.mean());
    if (static_cast<std::int64_t>(deviation) >= 4)
        outliers += 1;
}

void UpdateEngineLogic::takeSyncAnswer() {
    if (stats_.syncPending == 0) {
        VX_LOG(sys::Logger::Warn) << "synchronisation answer without a request";
        return;
    }
    if (stats_.syncMode == 0) {
        VX_LOG(sys::Logger::Error) << "synchronisation answer in unsynchronised mode";
        return;
    }
    // Zero means no start is noted yet. A flip may have set an earlier time, which is kept;
    // render() sets it back to zero after the hand-out.
    if (frameInfo_.updateStartTime == 0)
        frameInfo_.updateStartTime = now();
    const std::int64_t waited = std::max<std::int64_t>(msSince(syncRequestTime_), 0);
    VX_LOG(sys::Logger::Verbose) << "synchronisation answered after " << waited << " ms";
    stats_.syncTime += static_cast<std::uint32_t>(waited);
    if (stats_.renderPending != 0)
        VX_ASSERT_FAILED("no render requested when a synchronisation is answered");
    stats_.syncPending = 0;
    stats_.renderPending = 1;
    recordInterval(lastSyncAnswerTime_, stats_.syncIntervals, stats_.syncVariance,
                   stats_.syncOutliers);
}

void UpdateEngineLogic::recordPresent() {
    stats_.presents += 1;
    recordInterval(lastPresentTime_, stats_.presentIntervals, stats_.presentVariance,
                   stats_.presentOutliers);
}

void UpdateEngineLogic::setWholeDamage(std::uint8_t id, bool whole) {
    SurfaceSlot* const slot = definedSlot(id, "whole damage of");
    if (slot != nullptr)
        slot->wholeDamage = whole;
}

void UpdateEngineLogic::signalViewers() {
    for (auto& [viewer, entry] : viewers_)
        viewer->signalIdle();
}

} // namespace vx::dez::update
