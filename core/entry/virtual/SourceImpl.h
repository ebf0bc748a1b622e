#pragma once
// The frame logic of one virtual display: the host's surfaces, what the viewer said about the
// monitor, the dirty map of the buffer just presented and the one before it, and the painter that
// copies changed regions into its shadows and writes update operations for the canvas.
//
// Threads: the display's engine thread runs setMode, flush, presentDirtyRects,
// attachCapabilities and processFrame. getEdid, getMode, getModes, setRotation, addSurface and
// removeSurface run on the host's threads; the painter-event handler on the update engine's
// event thread.
//
// Locks, taken in this order only: the painter lock (which painter is current, so that a host
// thread's describe never meets a painter being replaced), the source lock (dirty map and
// pending count), the painter's own write lock, the surfaces lock (the surface records, the EDID
// block and the mode list; a leaf, nothing is called while it is held).

#include "core/dez/ViewerCapabilities.h"
#include "core/dez/canvas/Canvas.h"
#include "core/entry/desktop/IVirtualDisplay.h"
#include "core/entry/desktop/VirtualDisplayEvent.h"
#include "core/entry/gpu/PixelProcessor.h"
#include "core/entry/virtual/IPainter.h"
#include "core/entry/virtual/PlatformFactory.h"
#include "core/monitor/edid/Edid.h"
#include "core/monitor/modes/DisplayMode.h"
#include "core/pixel/geometry/RectMap.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/DataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/threads/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

namespace vx::tk::posixvxm {

struct SurfaceRecord {
    std::int32_t id = 0;
    // The host's pixels; the same value is the surface handle of the pixel processor.
    SurfaceAddress buffer = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;
    bool topDown = true;
    // The size the host registered: its memory ends there, whatever mode is set later.
    std::int32_t bufferWidth = 0;
    std::int32_t bufferHeight = 0;
};

// A cell of the dirty map.
struct DirtyCell {
    static constexpr std::int32_t Clean = 0;
    static constexpr std::int32_t ChangedInPrevious = 1;
    static constexpr std::int32_t ChangedInCurrent = 2;

    std::int32_t tag = Clean;
    std::int32_t reserved0 = 0;
    std::int32_t reserved1 = 0;

    friend bool operator==(const DirtyCell&, const DirtyCell&) = default;
};

struct SourceImplParts {
    std::int32_t displayNumber = 0;
    std::unique_ptr<IPainterFactory> painterFactory;
    // The group "Core"; read at construction only, may be null.
    sys::option::DataStore* store = nullptr;
    dez::FrameworkCanvasFactory canvasFactory;
    // Asked for a pixel processor when "LargeScreenBoostCapable" is on; null: the platform's.
    std::unique_ptr<PlatformFactory> platformFactory;
};

class SourceImpl : public sys::EventTemplate<VirtualDisplayEvent>::Source,
                   public sys::EventTemplate<PainterEvent>::Handler,
                   public sys::EventTemplate<PainterEvent>::Source,
                   public ShadowFactory,
                   public virtual sys::Logger::Logged {
public:
    // This many rectangles may be pending between two copies; the next makes the whole frame.
    static constexpr std::uint32_t PendingLimit = 128;

    explicit SourceImpl(SourceImplParts parts);
    ~SourceImpl() override;

    sys::EventTemplate<VirtualDisplayEvent>::Source& getEventSource() { return *this; }
    void getEdid(sys::Edid& edid);
    sys::DisplayMode getMode();
    sys::DisplayModes getModes();
    void setRotation(sys::geometry::Rotation rotation);
    void addSurface(SurfaceAddress buffer, std::int32_t id, std::int32_t width, std::int32_t height,
                    std::int32_t pitch, bool topDown);
    void removeSurface(std::int32_t id);

    void setMode(const sys::DisplayMode& mode);
    void flush();
    void presentDirtyRects(std::int32_t index, const DirtyRects& rects);
    void attachCapabilities(const std::shared_ptr<dez::IViewerCapabilities>& capabilities);
    void processFrame();
    std::shared_ptr<dez::IViewerCanvas> canvasHandle();

    // Engine thread.
    IPainter<SurfaceAddress>* painter() { return painter_.get(); }
    sys::geometry::RectL painterSize() const;
    std::uint32_t pending() const;

    Shadows createShadows(const PainterSize& size) override;
    bool surfacesChanged() override;

    // The update engine's pause and resume, through the painter.
    void handle(const sys::EventTemplate<PainterEvent>::Source* source,
                const PainterEvent& event) override;

private:
    void raise(std::int32_t kind, std::int32_t value, const dez::ViewerRecord& connection = {});
    void addDirtyRect(const sys::geometry::RectL& rect);
    void resetDirtyMap();
    bool copyChangedRegions();
    // Source lock held: copies the regions owed from the buffer of the frame before into the
    // buffer presented since, which would take them at its copy.
    void handOverOwedRegions();
    bool findSurface(std::int32_t index, SurfaceRecord& record) const;
    std::int32_t shadowIndex() const;
    DirtyRects tilesToMark(const SurfaceRecord& record, const DirtyRects& host);

    const std::int32_t displayNumber_;
    std::unique_ptr<IPainterFactory> painterFactory_;
    std::shared_ptr<dez::ISourceCanvas> canvas_;
    sys::CriticalSection painterLock_;
    sys::CriticalSection sourceLock_;
    sys::RectMap<DirtyCell> dirtyMap_;
    std::uint32_t pending_ = 0;
    std::unique_ptr<IPainter<SurfaceAddress>> painter_;
    bool stale_ = false;
    sys::DisplayMode mode_;
    std::atomic<std::int32_t> rotation_{0};
    std::unique_ptr<gpu::PixelProcessor> processor_;
    std::atomic<std::int32_t> currentIndex_{-1};
    std::atomic<std::int32_t> previousIndex_{-1};
    // The engine asked for the next frame while viewers still read the host's buffers: the host
    // is told to draw when they let go.
    std::atomic<bool> drawOwed_{false};
    mutable sys::CriticalSection surfacesLock_;
    std::map<std::int32_t, SurfaceRecord> surfaces_;
    bool surfacesChanged_ = false;
    sys::Edid edid_;
    sys::DisplayModes modes_;
    sys::option::Bool zeroCopy_{"ZeroCopy", true, "zero-copy shadows of the host's buffers"};
};

// The made monitor description of a display whose viewer gave no valid one.
sys::Edid makeDisplayEdid(std::int32_t displayNumber, const dez::IViewerCapabilities& viewer);

} // namespace vx::tk::posixvxm
