#pragma once
// Everything the update engine of one canvas knows: the surfaces the painter defined and placed,
// the viewers that draw the canvas, which surface is visible where and what changed, the flags
// that drive pacing, and the published figures.
//
// Engine thread only: the engine thread creates the logic, calls it and destroys it; the logic
// holds no lock. Viewers are called synchronously on that thread.

#include "core/dez/update/EngineStatistics.h"
#include "core/dez/update/ICanvasViewer.h"
#include "core/dez/update/SurfaceSlot.h"
#include "core/dez/update/UpdateEngineTypes.h"
#include "core/dez/update/UpdateOp.h"
#include "core/pixel/geometry/DamageCell.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/logger/FrameRateCounter.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/time/Clock.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace vx::dez::update {

class UpdateEngineLogic : public sys::EventTemplate<UpdateEngineEvent>::Source,
                          public sys::instrumentation::Instrumented,
                          public sys::Logger::Logged {
public:
    static constexpr std::size_t SlotCount = 255;
    // Pacing windows, in milliseconds.
    static constexpr std::int64_t FrameSlotMs = 16;
    static constexpr std::int64_t FrameDoneWindowMs = 100;
    static constexpr std::int64_t SyncWindowMs = 1000;
    static constexpr std::int64_t LongestFrameIntervalMs = 200;
    // A viewer that took a frame and has not answered it after this long is given up.
    static constexpr std::int64_t ViewerAnswerLimitMs = 2000;
    static constexpr std::int32_t RefreshBusyWaitUs = 100000;
    static constexpr std::int32_t BusyViewersWaitUs = 1000000;
    static constexpr std::int32_t NoDeadline = -1;
    static constexpr std::uint32_t ForcedUpdateCount = 2000;

    // What one render or refresh hands out. Every viewer that took it reads the same record,
    // which stays unchanged until the last of them has answered or been removed, whatever the
    // engine does to its own maps meanwhile.
    struct HandedFrame {
        sys::DamageMap damage;
        FrameInfo info;
    };

    struct ViewerEntry {
        std::uint32_t frameCounter = 0;
        bool busy = false;
        // The viewer's own views, by surface id.
        std::map<std::uint8_t, std::unique_ptr<sys::Surface>> views;
        // The frame the viewer took and has not answered yet, and the number it was given.
        std::shared_ptr<const HandedFrame> owed;
        std::uint32_t owedNumber = 0;
        // Given up for not answering in time: it is handed no frame until it answers the one
        // it owes, so that a late answer never ends a later frame.
        bool silent = false;
        // It did not take a view in time (a device window whose thread is slow queues the
        // call and carries it out later): until it answers a frame handed after that, which it
        // can only do once it has taken the view, no view it was handed may go.
        bool behind = false;
        std::uint32_t behindFrom = 0;
    };

    UpdateEngineLogic(const sys::Identity* parent, const sys::Clock& clock);
    ~UpdateEngineLogic() override;

    // Engine commands.
    void addViewer(ICanvasViewer* viewer, const CanvasPlacement& placement);
    void moveViewer(ICanvasViewer* viewer, const CanvasPlacement& placement);
    void removeViewer(ICanvasViewer* viewer);
    void sendToViewer(ICanvasViewer* viewer, const CanvasMessage& message);
    // Once, after the engine loop has ended: every viewer still registered is removed.
    void flushPending();
    // Once, after the engine failed: every viewer still registered is removed, each on its own,
    // so that one that fails again does not leave the others holding views of this logic.
    void detachViewers();
    // Once, when the engine thread starts.
    void resetClock();

    bool isRunning() const { return stats_.isRunning != 0; }
    bool isRenderRequested() const { return stats_.renderPending != 0; }
    bool isRenderDue() const { return stats_.renderPending != 0 && renderPendingViewers_.empty(); }
    // After every applied update operation: a source that keeps sending updates without a render
    // ever starting gets one forced.
    void checkForcedUpdate();

    // Rendering and viewer events.
    void render();
    void refresh();
    // The viewer is the event's raiser; it need not be registered any more.
    void handleViewerEvent(const ICanvasViewer* viewer, const canvasViewer::Event& event);

    // Pacing. promotePendingUpdate is true when it started a render request or a synchronisation;
    // nextWakeUp is the wait in microseconds, 0 to act now, -1 for no deadline.
    bool promotePendingUpdate();
    std::int32_t nextWakeUp();
    void recordFrameInterval(std::int64_t time);

    // False only for a reset while a viewer still owes a frame: the record stays queued.
    bool applyUpdateOp(const _UpdateOp& op);

private:
    // The tests' view of the engine's maps, slots and counters.
    friend struct UpdateEngineLogicTestAccess;

    // Viewers and their views (UpdateEngineLogic.cpp).
    void countUpdate();
    void recomputeRunning();
    std::map<ICanvasViewer*, ViewerEntry>::iterator findViewer(const ICanvasViewer* viewer);
    // A new view of the placed slot for every registered viewer, handed over with addSurface;
    // the views they replace are retired.
    void sendSurfaceToViewers(std::uint8_t id);
    void giveSurfaceToViewer(std::uint8_t id, ICanvasViewer* viewer, ViewerEntry& entry);
    void retireViews(std::uint8_t id);
    void retire(std::unique_ptr<sys::Surface> view);
    // Retired views go once no viewer, given up or not, owes a frame it may read them for.
    void releaseRetiredViews();
    bool anyFrameOwed() const;
    bool anyViewerBehind() const;
    void sendCanvasStateToViewers();
    std::int64_t now() const { return clock_.now(); }
    std::int64_t msSince(std::int64_t stamp) const;

    // Rendering (LogicRendering.cpp).
    void handOutFrame();
    // False for the answer to a frame the viewer does not owe (a late one): it ends nothing.
    bool frameFinished(const ICanvasViewer* viewer, std::int32_t frameNumber);
    // Gives up viewers that have owed a frame too long; true when it gave one up.
    bool giveUpSilentViewers(std::int64_t nowTicks);
    // Viewers, given up or not, that owe a frame.
    std::int32_t framesHeld() const;

    // Pacing (LogicPacing.cpp).
    void requestSync();
    bool handleSyncTimeout(std::int64_t syncLeftMs);
    void clearFlippingMode();
    std::int32_t modeZeroWait(std::int64_t frameLeftMs, std::int64_t doneLeftMs);
    std::int32_t modeOneWait(std::int64_t syncLeftMs, std::int64_t frameLeftMs,
                             std::int64_t doneLeftMs);
    std::int32_t modeTwoWait(std::int64_t syncLeftMs, std::int64_t frameLeftMs,
                             std::int64_t doneLeftMs);
    void recordInterval(std::int64_t& stamp, SampleWindow<std::uint32_t>& window,
                        Statistic32& variance, Statistic32& outliers);

    // Composition and damage maps (LogicComposition.cpp).
    void rebuildCompositionMap();
    void composeSurface(sys::CompositionMap& map, std::int32_t offsetX, std::int32_t offsetY,
                        const SurfaceSlot& keyed, const sys::geometry::RectL& rect,
                        std::uint8_t id);
    void propagateDamage();
    void buildCanvasDamage();
    void dropUnfinishedMoves();

    // Surface operations (LogicSurfaceOps.cpp).
    void defineSurface(std::uint8_t id, const char* fourcc, std::uint64_t address,
                       std::int32_t width, std::int32_t height, std::int32_t pitch);
    void placeSurface(const PlaceSurfaceOp& op);
    bool makeView(SurfaceSlot& slot, const sys::geometry::RectL& source,
                  const sys::geometry::RectL& placement, sys::geometry::Rotation rotation);
    void insertIntoStacking(std::uint8_t id, std::int16_t level);
    void repositionInStacking(std::uint8_t id, std::int16_t level);
    void hideSurface(std::uint8_t id);
    void removeSurface(std::uint8_t id);
    void flipSurface(std::uint8_t from, std::uint8_t to);

    // Damage, moves and frame marks (LogicFrameOps.cpp).
    // The slot of the surface an operation names; null, with an error line naming the
    // operation, when that surface is not defined.
    SurfaceSlot* definedSlot(std::uint8_t id, const char* operation);
    void damageSurface(std::uint8_t id, sys::geometry::RectL rect);
    void moveRect(const MoveOp& op);
    bool resetCanvas(std::uint8_t modeRequest, std::int32_t syncId);
    void takeSyncAnswer();
    void recordPresent();
    void setWholeDamage(std::uint8_t id, bool whole);
    void signalViewers();

    std::array<SurfaceSlot, SlotCount> surfaces_;
    std::vector<std::uint8_t> stacking_;
    std::map<ICanvasViewer*, ViewerEntry> viewers_;
    std::set<ICanvasViewer*> renderPendingViewers_;
    std::vector<std::unique_ptr<sys::Surface>> retiredViews_;
    sys::CompositionMap composition_;
    sys::DamageMap canvasDamage_;
    std::int64_t syncRequestTime_ = 0;
    std::int64_t renderStartTime_ = 0;
    std::int64_t lastFrameDoneTime_ = 0;
    std::int64_t lastFrameStartTime_ = 0;
    std::int64_t lastRenderTime_ = 0;
    std::int64_t lastPresentTime_ = 0;
    std::int64_t lastSyncAnswerTime_ = 0;
    // When the frame that viewers still owe was handed out (render or refresh).
    std::int64_t handedOutTime_ = 0;
    FrameInfo frameInfo_;
    bool compositionValid_ = false;
    EngineStatistics stats_;
    const sys::Clock& clock_;
    bool fullRefresh_ = false;
    // The viewers hold the canvas state that the last render handed them. In synchronisation
    // mode 2 the source's surfaces are its own buffers, and only a rendered frame's state names
    // a buffer it has presented; a state given outside a render (a placement, a viewer added)
    // may name the one it is drawing into, so no refresh goes out with it.
    bool stateRendered_ = false;
    // The canvas state the last render handed out: a viewer given up missed the states sent
    // while it was silent, and gets this one when it answers, before its refresh reads anything.
    sys::CompositionMap renderedState_;
    std::int32_t syncId_ = 0;
    std::int32_t frameValue_ = -1;
    std::unique_ptr<sys::Logger::FrameRateCounter> fpsMeter_;
};

} // namespace vx::dez::update
