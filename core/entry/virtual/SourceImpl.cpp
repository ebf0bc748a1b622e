/*
 * Turns the host's presents into frames for the viewers. A mode with a non-empty area builds the
 * painter and a clean dirty map; a present then marks its rectangles there, and the next frame
 * step has the painter copy the marked regions and ages their tags. With two buffers in turn, a
 * region changed in one is still missing from the other, so the map also remembers what is owed
 * from the frame before. Painter events come back through this object and become the host's
 * signals to reuse a buffer or draw again. Presents before the first painter exists mark nothing,
 * and a rotation change halts copying until a mode call replaces the painter.
 */
#include "core/entry/virtual/SourceImpl.h"

#include "core/entry/gpu/TileGrid.h"
#include "core/monitor/timing/MonitorSpec.h"

#include <algorithm>
#include <string>

namespace vx::tk::posixvxm {

namespace {

// The manufacturer code "VXT" and the model year of made monitor descriptions.
constexpr std::uint16_t madeEdidManufacturer =
    ((('V' - '@') << 10) | (('X' - '@') << 5) | ('T' - '@'));
constexpr std::uint16_t madeEdidYear = 2020;

// The part of the rectangle that lies inside the host's memory of the surface.
sys::geometry::RectL withinBuffer(const sys::geometry::RectL& rect, const SurfaceRecord& record) {
    // Only the right and bottom edges are cut; x and y pass through unchanged. In a buffer 1920
    // wide, a rectangle at x 1900 with width 100 ends at 1920 and keeps width 20. One that starts
    // beyond the edge would get a negative width, which the max turns into 0.
    const std::int32_t x1 = std::min(rect.x + rect.width, record.bufferWidth);
    const std::int32_t y1 = std::min(rect.y + rect.height, record.bufferHeight);
    return {rect.x, rect.y, std::max(0, x1 - rect.x), std::max(0, y1 - rect.y)};
}

} // namespace

// Identity and serial rules: the modes, the preferred mode and the serial come from the viewer,
// while the manufacturer, the year and the name are this module's own.
sys::Edid makeDisplayEdid(std::int32_t displayNumber, const dez::IViewerCapabilities& viewer) {
    const sys::MonitorSpec spec = viewer.monitorSpec();
    // Widened to 64 bits before adding 1, so the largest display number cannot overflow. Display 0
    // gets a name ending in 1.
    const std::string name = "Vextrel " + std::to_string(std::int64_t{displayNumber} + 1);
    const sys::MonitorSpec made(sys::MonitorIdentity(madeEdidManufacturer, 0, name, {name}),
                                madeEdidYear, 255, spec.serial, spec.serialText);
    sys::Edid edid;
    sys::makeEdid(edid, made, viewer.modes(), viewer.preferredMode());
    return edid;
}

// No painter is made here: painter_ stays null until setMode gets a mode with a non-zero area, so
// the methods that use it test for null first or are reached only after such a test.
SourceImpl::SourceImpl(SourceImplParts parts)
    : sys::Logger::Logged("SourceImpl", "DisplayId_" + std::to_string(parts.displayNumber)),
      displayNumber_(parts.displayNumber), painterFactory_(std::move(parts.painterFactory)) {
    // The factory receives this object while it is still being built: there is no painter yet, and
    // zeroCopy_ still holds its default.
    if (parts.canvasFactory)
        canvas_ = parts.canvasFactory(*this);
    sys::option::Bool boost("LargeScreenBoostCapable", false, "GPU frame differencing");
    // Without a store the option keeps its default, false, and the host's rectangles are used.
    if (parts.store != nullptr)
        boost.loadFrom(*parts.store, boost.getName());
    if (boost.get()) {
        VX_LOG(sys::Logger::Info) << "large-screen boost capable";
        std::unique_ptr<PlatformFactory> platform =
            parts.platformFactory ? std::move(parts.platformFactory) : createPlatformFactory();
        sys::option::DataStore* powerups =
            parts.store != nullptr ? parts.store->child("Powerups", true) : nullptr;
        std::unique_ptr<gpu::IPixelProcessorFactory> factory =
            platform->createPixelProcessorFactory(powerups);
        // The display's number names its processor's counters apart from other displays'.
        if (factory)
            processor_ = factory->create(static_cast<std::uint32_t>(std::max(displayNumber_, 0)));
        // processor_ stays null when the option is off, when the platform gives no factory or when
        // the factory gives no processor. tilesToMark tests that one pointer and needs no other
        // flag.
        if (processor_)
            VX_LOG(sys::Logger::Info) << "the pixel processor's changed tiles replace the host's "
                                         "rectangles";
        else
            VX_LOG(sys::Logger::Info) << "no pixel processor: the host's rectangles are used";
    } else {
        VX_LOG(sys::Logger::Info) << "large-screen boost is off";
    }
    if (parts.store != nullptr)
        zeroCopy_.loadFrom(*parts.store, zeroCopy_.getName());
}

// The canvas lets go of the painter before either is released, and the handler is removed while
// the painter still exists, so neither is left pointing at a destroyed object.
SourceImpl::~SourceImpl() {
    sys::ScopedLock lock(painterLock_);
    if (canvas_)
        canvas_->attachPainter(nullptr);
    if (painter_)
        painter_->removeHandler(this);
    processor_.reset();
    canvas_.reset();
    painter_.reset();
}

// A copy is handed out under the lock because attachCapabilities may replace the block on the
// engine thread at the same time.
void SourceImpl::getEdid(sys::Edid& edid) {
    sys::ScopedLock lock(surfacesLock_);
    edid = edid_;
}

sys::DisplayMode SourceImpl::getMode() {
    sys::ScopedLock lock(surfacesLock_);
    return mode_;
}

sys::DisplayModes SourceImpl::getModes() {
    sys::ScopedLock lock(surfacesLock_);
    return modes_;
}

// Only stores the value. The painter keeps its old rotation; processFrame notices the difference
// and takes no frame until setMode builds a painter with the new one.
void SourceImpl::setRotation(sys::geometry::Rotation rotation) {
    rotation_.store(static_cast<std::int32_t>(rotation));
}

void SourceImpl::addSurface(SurfaceAddress buffer, std::int32_t id, std::int32_t width,
                            std::int32_t height, std::int32_t pitch, bool topDown) {
    VX_LOG(sys::Logger::Debug) << "surface " << id << ": " << width << "x" << height << " pitch "
                               << pitch << (topDown ? " top-down" : " bottom-up");
    // The host's buffers hold 32-bit pixels; a pitch shorter than a row would have every view
    // and copy of the surface read past the host's memory.
    constexpr std::int64_t BytesPerPixel = 4;
    // The product is formed in 64 bits, since a large width times 4 would overflow 32. A width of
    // 1920 needs a pitch of at least 7680. A negative pitch is refused too: row order is given by
    // topDown alone.
    if (width < 0 || height < 0 || std::int64_t{pitch} < std::int64_t{width} * BytesPerPixel ||
        pitch <= 0) {
        VX_LOG(sys::Logger::Error) << "surface " << id << " refused: a pitch of " << pitch
                                   << " bytes cannot hold rows of " << width << " pixels";
        return;
    }
    {
        // This lock is released before the painter lock is taken below; holding both in that
        // sequence would reverse the documented lock order and could deadlock with setMode.
        sys::ScopedLock lock(surfacesLock_);
        // An id already in use has its record replaced. The size is stored twice: setMode
        // overwrites the first pair with the mode's size, while the last pair keeps the limits of
        // the host's memory.
        surfaces_[id] = SurfaceRecord{id, buffer, width, height, pitch, topDown, width, height};
        surfacesChanged_ = true;
    }
    // Under the painter lock, so that the engine thread cannot replace the painter meanwhile;
    // the painter's write lock keeps the engine's copies out of the shadows being rebuilt.
    sys::ScopedLock lock(painterLock_);
    if (painter_)
        painter_->describeSurfaces();
}

void SourceImpl::removeSurface(std::int32_t id) {
    VX_LOG(sys::Logger::Debug) << "surface " << id << " removed";
    // The host may free the buffer once this returns. The painter lock keeps the painter from
    // being replaced meanwhile; the source lock waits for a copy out of the buffer in flight.
    sys::ScopedLock painter(painterLock_);
    bool erased = false;
    {
        // Held from the index checks to the last index change, so a present or a frame copy sees
        // the removal either not begun or complete as far as the indices and the map go.
        sys::ScopedLock source(sourceLock_);
        const bool wasCurrent = currentIndex_.load() == id;
        // The changes of the frame before are owed to the buffer presented since; this buffer
        // holds them only until the call returns.
        if (!wasCurrent && previousIndex_.load() == id)
            handOverOwedRegions();
        {
            // The record may go only now: handOverOwedRegions looks up the buffer's address and
            // pitch through it.
            sys::ScopedLock lock(surfacesLock_);
            erased = surfaces_.erase(id) != 0;
            surfacesChanged_ = surfacesChanged_ || erased;
        }
        if (previousIndex_.load() == id)
            previousIndex_.store(-1);
        if (wasCurrent) {
            // No buffer is left to take the changes owed from this one: the next frame, in
            // whichever buffer it is presented, is taken whole, even when its present reaches
            // the engine before a frame step sees no current buffer.
            currentIndex_.store(-1);
            resetDirtyMap();
        }
    }
    // The painter describes its surfaces again without this one: no view of the buffer is left
    // with it.
    if (erased && painter_)
        painter_->describeSurfaces();
}

// Makes one shadow for each registered surface, in ascending id order, as the map iterates.
Shadows SourceImpl::createShadows(const PainterSize& size) {
    Shadows shadows;
    // Capped before the cast so that a size above the signed range cannot turn negative.
    const auto width = static_cast<std::int32_t>(std::min<std::uint32_t>(size.width, 0x7FFFFFFF));
    const auto height = static_cast<std::int32_t>(std::min<std::uint32_t>(size.height, 0x7FFFFFFF));
    sys::ScopedLock lock(surfacesLock_);
    for (const auto& [id, record] : surfaces_) {
        // With zero copy a shadow is a view of the host's own pixels, cut to the registered size.
        // Otherwise it has the full painter size and its own memory, which is why processFrame can
        // give the buffer back early.
        if (zeroCopy_.get()) {
            // A view never reaches past the host's memory, even under a larger mode.
            const std::int32_t viewWidth = std::min(width, std::max(record.bufferWidth, 0));
            const std::int32_t viewHeight = std::min(height, std::max(record.bufferHeight, 0));
            auto* base = reinterpret_cast<std::uint8_t*>(record.buffer);
            // A bottom-up buffer is viewed from its last row with a negative pitch. With pitch
            // 7680 and 1080 rows, the view starts at byte offset 7680 * 1079 = 8286720 and each
            // following row lies 7680 bytes lower. The registered height is used because the
            // mode's height may differ from it.
            if (record.topDown)
                shadows.push_back(
                    std::make_unique<ZeroCopyShadow>(viewWidth, viewHeight, record.pitch, base));
            else
                shadows.push_back(std::make_unique<ZeroCopyShadow>(
                    viewWidth, viewHeight, -record.pitch,
                    base + std::int64_t{record.pitch} * (record.bufferHeight - 1)));
        } else {
            shadows.push_back(std::make_unique<SelfContainedShadow>(width, height, record.topDown));
        }
    }
    // Cleared under the same lock as the walk above, so a surface added just afterwards sets the
    // flag again and is not missed.
    surfacesChanged_ = false;
    return shadows;
}

bool SourceImpl::surfacesChanged() {
    sys::ScopedLock lock(surfacesLock_);
    return surfacesChanged_;
}

// Hands out a copy, so the caller can go on using the values after the lock is released. On
// failure the record is left untouched.
bool SourceImpl::findSurface(std::int32_t index, SurfaceRecord& record) const {
    sys::ScopedLock lock(surfacesLock_);
    const auto found = surfaces_.find(index);
    if (found == surfaces_.end())
        return false;
    record = found->second;
    return true;
}

// Before any present the index is -1; shadow 0 stands in, because resetDirtyMap reports the whole
// frame to the painter even then.
std::int32_t SourceImpl::shadowIndex() const {
    const std::int32_t index = currentIndex_.load();
    return index < 0 ? 0 : index;
}

void SourceImpl::raise(std::int32_t kind, std::int32_t value, const dez::ViewerRecord& connection) {
    VirtualDisplayEvent event;
    event.kind = kind;
    event.target = static_cast<std::uint32_t>(displayNumber_);
    event.value = value;
    event.connection = connection;
    sys::EventTemplate<VirtualDisplayEvent>::Source::notify(event);
}

void SourceImpl::attachCapabilities(const std::shared_ptr<dez::IViewerCapabilities>& capabilities) {
    if (!capabilities) {
        VX_LOG(sys::Logger::Error) << "capabilities without a viewer";
        return;
    }
    sys::Edid edid = capabilities->edid();
    // The length is checked as well as the content: a block shorter than the base block size is
    // replaced by a made one.
    if (!sys::Edid::isValid(edid.bytes()) || edid.length() < sys::edidBlockSize) {
        VX_LOG(sys::Logger::Warn) << "the viewer's monitor description is not valid; one is made";
        edid = makeDisplayEdid(displayNumber_, *capabilities);
    }
    {
        // Modes and EDID change together and before the events below, so a handler that reads them
        // on the announcement gets the new pair.
        sys::ScopedLock lock(surfacesLock_);
        modes_ = capabilities->modes();
        edid_ = edid;
    }
    raise(VirtualDisplayEvent::ConnectionValue, 0, capabilities->extraRecord());
    raise(VirtualDisplayEvent::Announce, 0);
}

void SourceImpl::setMode(const sys::DisplayMode& mode) {
    {
        // The mode is recorded even when no new painter is needed, so getMode returns the last one
        // requested.
        sys::ScopedLock lock(surfacesLock_);
        mode_ = mode;
    }
    const auto rotation = static_cast<sys::geometry::Rotation>(rotation_.load());
    // Negative sizes become 0, and the area test below then leaves the present painter in place.
    const PainterSize wanted{static_cast<std::uint32_t>(std::max(mode.width, 0)),
                             static_cast<std::uint32_t>(std::max(mode.height, 0))};
    // Read without the painter lock: only this thread replaces the painter.
    const PainterSize current = painter_ ? painter_->size() : PainterSize{};
    const sys::geometry::Rotation currentRotation =
        painter_ ? painter_->rotation() : sys::geometry::Rotation::Rotate0;
    // The area is computed in 64 bits; in 32 bits 65536 x 65536 would wrap to 0 and be taken for
    // an empty mode.
    if ((wanted != current || rotation != currentRotation) &&
        std::uint64_t{wanted.width} * wanted.height != 0) {
        sys::ScopedLock lock(painterLock_);
        {
            sys::ScopedLock surfaces(surfacesLock_);
            for (auto& [id, record] : surfaces_) {
                record.width = mode.width;
                record.height = mode.height;
            }
        }
        // The old painter is still in place while the new one is made, so an exception here does
        // not leave the display without one.
        std::unique_ptr<IPainter<SurfaceAddress>> made =
            painterFactory_->create(wanted, rotation, *this);
        if (canvas_)
            canvas_->attachPainter(made.get());
        if (painter_)
            painter_->removeHandler(this);
        made->addHandler(this);
        std::unique_ptr<IPainter<SurfaceAddress>> old = std::move(painter_);
        {
            // Painter, map and count change in one step, so a removal on a host thread never meets
            // the new painter with a map of the old size. The map starts all clean with nothing
            // pending: no copy happens until something is marked.
            sys::ScopedLock source(sourceLock_);
            painter_ = std::move(made);
            dirtyMap_.reset({0, 0, mode.width, mode.height}, DirtyCell{});
            pending_ = 0;
        }
        // Destroyed last, when the canvas, painter_ and the event subscription all refer to the
        // new painter.
        old.reset();
        // The new painter was built with the rotation read above, so processFrame may take frames
        // again.
        stale_ = false;
        raise(VirtualDisplayEvent::FrameTaken, 0);
    }
    // Done on each call, even if the painter was kept. The pitch is that of surface 0, or 0 while
    // that surface is not registered.
    if (processor_) {
        SurfaceRecord first;
        const std::int32_t pitch = findSurface(0, first) ? first.pitch : 0;
        processor_->configure(wanted.width, wanted.height, pitch);
    }
}

void SourceImpl::flush() {
    if (painter_)
        painter_->flush();
}

// Replaces the host's rectangles with the tiles the processor found changed. Each case where it
// cannot tell falls back to the host's list, so changes are not lost.
DirtyRects SourceImpl::tilesToMark(const SurfaceRecord& record, const DirtyRects& host) {
    std::size_t surfaceCount = 0;
    {
        sys::ScopedLock lock(surfacesLock_);
        surfaceCount = surfaces_.size();
    }
    if (!processor_ || surfaceCount < 2 || !painter_)
        return host;
    if (processor_->compare(record.buffer, false) != gpu::TilesValid)
        return host;
    const gpu::TileList tiles = processor_->changedTiles();
    // Rounded up so that a partial last column counts: with 64-pixel tiles a width of 1920 gives
    // 30 per row, 1930 gives 31.
    const std::uint32_t perRow =
        (painter_->size().width + gpu::TileGrid::TileSize - 1) / gpu::TileGrid::TileSize;
    DirtyRects rects;
    rects.reserve(tiles.size());
    for (const std::uint32_t t : tiles) {
        // Tiles are numbered row by row: with 30 per row, tile 33 lies in column 3 of row 1, at x
        // 192 and y 64. The max keeps a zero width from dividing by zero.
        const std::int64_t x = std::int64_t{t % std::max<std::uint32_t>(perRow, 1)} * 64;
        const std::int64_t y = std::int64_t{t / std::max<std::uint32_t>(perRow, 1)} * 64;
        if (x > 0x7FFFFFFF || y > 0x7FFFFFFF)
            continue;
        // Full size even at the edges: with 1080 rows, the last tile row runs from 1024 to 1088.
        // withinBuffer cuts the surplus when the region is copied.
        rects.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 64, 64});
    }
    return rects;
}

void SourceImpl::presentDirtyRects(std::int32_t index, const DirtyRects& rects) {
    VX_LOG(sys::Logger::Verbose) << "present of buffer " << index << " with " << rects.size()
                                 << " rectangles";
    SurfaceRecord record;
    // A present of an unregistered buffer is ignored, and the current buffer stays as it was.
    if (!findSurface(index, record))
        return;
    const DirtyRects marked = tilesToMark(record, rects);
    // One step under the source lock: a release on the host's thread sees the buffer either
    // before this present or with its rectangles marked.
    sys::ScopedLock lock(sourceLock_);
    // Set before the marking, because addDirtyRect tells the painter which shadow changed by way
    // of this index.
    currentIndex_.store(index);
    for (const sys::geometry::RectL& rect : marked)
        addDirtyRect(rect);
}

void SourceImpl::addDirtyRect(const sys::geometry::RectL& rect) {
    // presentDirtyRects already holds this lock, and resetDirtyMap takes it once more below, so it
    // must be a lock its owner can take again.
    sys::ScopedLock lock(sourceLock_);
    if (!painter_)
        return;
    // The 129th rectangle since the last copy is not added by itself: the whole frame is marked
    // instead and the count restarts at 1.
    if (pending_ >= PendingLimit) {
        VX_LOG(sys::Logger::Debug) << pending_ << " rectangles pending: the whole frame";
        resetDirtyMap();
        return;
    }
    dirtyMap_.paint(rect, DirtyCell{DirtyCell::ChangedInCurrent});
    ++pending_;
    painter_->addDirtyRect(rect, shadowIndex());
}

void SourceImpl::resetDirtyMap() {
    sys::ScopedLock lock(sourceLock_);
    if (!painter_)
        return;
    const sys::geometry::RectL whole = painterSize();
    // Changes owed from the buffer before are dropped with the old tags; nothing is lost, since
    // the whole frame will come from the current buffer.
    dirtyMap_.reset(whole, DirtyCell{DirtyCell::ChangedInCurrent});
    // One, not zero, or processFrame would take the frame for unchanged and skip it.
    pending_ = 1;
    painter_->addDirtyRect(whole, shadowIndex());
}

sys::geometry::RectL SourceImpl::painterSize() const {
    if (!painter_)
        return {};
    const PainterSize size = painter_->size();
    return {0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(size.width, 0x7FFFFFFF)),
            static_cast<std::int32_t>(std::min<std::uint32_t>(size.height, 0x7FFFFFFF))};
}

std::uint32_t SourceImpl::pending() const {
    sys::ScopedLock lock(const_cast<sys::CriticalSection&>(sourceLock_));
    return pending_;
}

void SourceImpl::processFrame() {
    const auto rotation = static_cast<sys::geometry::Rotation>(rotation_.load());
    // The flag stays set until setMode replaces the painter; testing it here also keeps the line
    // from being logged at each step.
    if (painter_ && painter_->rotation() != rotation && !stale_) {
        stale_ = true;
        VX_LOG(sys::Logger::Debug) << "the painter's rotation no longer matches the display's";
    }
    // The whole frame is marked while nothing can be taken, so the first frame that can be is
    // complete whatever was presented in between.
    if (!painter_ || stale_ || currentIndex_.load() == -1) {
        VX_LOG(sys::Logger::Verbose) << "no frame to take";
        resetDirtyMap();
        return;
    }
    if (pending() == 0)
        return;
    // On failure the marks and the pending count are kept, and a later step tries again.
    if (!copyChangedRegions())
        return;
    const std::int32_t current = currentIndex_.load();
    raise(VirtualDisplayEvent::FrameTaken, 0);
    painter_->waitIdle(false);
    // With own shadows the pixels have been copied, so the host may have its buffer back now. With
    // zero copy the viewers still read that buffer, and it is released from the pause event
    // instead.
    if (!zeroCopy_.get())
        raise(VirtualDisplayEvent::BufferReusable, current);
}

// Brings the current shadow up to date from two buffers. If frame 1 changed region A in buffer 0
// and frame 2 changed region B in buffer 1, frame 2 copies B from buffer 1 and A from buffer 0,
// where alone A is sure to be new. Returns false, with the tags unaged, when the painter is not
// signalled or the current buffer is not registered.
bool SourceImpl::copyChangedRegions() {
    sys::ScopedLock lock(sourceLock_);
    if (!painter_->isSignalled())
        return false;
    dirtyMap_.merge();
    SurfaceRecord current;
    if (!findSurface(currentIndex_.load(), current))
        return false;
    SurfaceRecord previous;
    const bool hasPrevious = findSurface(previousIndex_.load(), previous);
    const std::int32_t shadow = shadowIndex();
    // The first cell is handled before next() is asked, so the walk relies on the map having at
    // least one cell.
    for (auto cell = dirtyMap_.begin();;) {
        const sys::geometry::RectL rect = cell.rect();
        if (rect.width > 0 && rect.height > 0) {
            if (cell.cell->value.tag == DirtyCell::ChangedInCurrent) {
                painter_->copyFromBuffer(shadow, withinBuffer(rect, current), current.buffer,
                                         current.pitch);
            } else if (cell.cell->value.tag == DirtyCell::ChangedInPrevious) {
                if (hasPrevious)
                    painter_->copyFromPrevious(shadow, withinBuffer(rect, previous),
                                               previous.buffer, previous.pitch);
                else
                    VX_LOG(sys::Logger::Error)
                        << "the buffer of the frame before is gone; a region is not copied";
            }
        }
        if (!cell.next())
            break;
    }
    // Each tag ages by one step: current becomes previous, previous becomes clean. The else
    // matters, as a cell changed in this frame must stay owed for one more frame.
    for (auto cell = dirtyMap_.begin();;) {
        DirtyCell& value = cell.cell->value;
        if (value.tag == DirtyCell::ChangedInPrevious)
            value.tag = DirtyCell::Clean;
        else if (value.tag == DirtyCell::ChangedInCurrent)
            value.tag = DirtyCell::ChangedInPrevious;
        if (!cell.next())
            break;
    }
    dirtyMap_.merge();
    pending_ = 0;
    // With the re-tagging, so that a release on the host's thread never sees the regions of
    // this frame owed from the buffer of the frame before.
    previousIndex_.store(current.id);
    return true;
}

// Settles the debt early, while the old buffer can still be read. Regions tagged as changed in the
// current buffer are left alone, as is the pending count, so the normal copy still follows.
void SourceImpl::handOverOwedRegions() {
    SurfaceRecord current;
    SurfaceRecord previous;
    // Needs a painter and both buffers registered; otherwise nothing is copied and the tags stay.
    if (!painter_ || !findSurface(currentIndex_.load(), current) ||
        !findSurface(previousIndex_.load(), previous))
        return;
    dirtyMap_.merge();
    const std::int32_t shadow = shadowIndex();
    for (auto cell = dirtyMap_.begin();;) {
        const sys::geometry::RectL rect = cell.rect();
        DirtyCell& value = cell.cell->value;
        if (value.tag == DirtyCell::ChangedInPrevious) {
            if (rect.width > 0 && rect.height > 0)
                painter_->copyFromPrevious(shadow, withinBuffer(rect, previous), previous.buffer,
                                           previous.pitch);
            // Marked clean so that the next copy does not look for these regions in a buffer that
            // is gone.
            value.tag = DirtyCell::Clean;
        }
        if (!cell.next())
            break;
    }
    dirtyMap_.merge();
    VX_LOG(sys::Logger::Debug) << "the changes of buffer " << previous.id
                               << " are handed to buffer " << current.id << " before its release";
}

std::shared_ptr<dez::IViewerCanvas> SourceImpl::canvasHandle() {
    // Null when no canvas factory was given or it returned no canvas.
    return canvas_ ? canvas_->getHandle() : nullptr;
}

void SourceImpl::handle(const sys::EventTemplate<PainterEvent>::Source*,
                        const PainterEvent& event) {
    if (event.value == PainterEvent::Resume) {
        // With zero copy and 2 frames held, the resume only notes the debt. A pause with 1 still
        // held raises no DrawNext; the pause that reports 0 raises it once.
        if (zeroCopy_.get() && event.framesHeld > 0) {
            // The viewers read the host's buffers themselves: the host may draw into one again
            // only once none of them reads a frame any more.
            drawOwed_.store(true);
            VX_LOG(sys::Logger::Verbose) << "resumed: the host draws once " << event.framesHeld
                                         << " viewers have let go of their frame";
        } else {
            // Any older debt is cancelled, since the host is told to draw right here; otherwise
            // the next pause would tell it a second time.
            drawOwed_.store(false);
            VX_LOG(sys::Logger::Verbose) << "resumed: the host may draw";
            raise(VirtualDisplayEvent::DrawNext, 0);
        }
    } else if (event.value == PainterEvent::Pause) {
        // Raised on each pause, whatever is still held; the value is -1 when there is no current
        // buffer.
        raise(VirtualDisplayEvent::BufferReusable, currentIndex_.load());
        // The held count is tested first, so the debt is not cleared while a viewer still reads.
        // The exchange reads and clears in one step, giving one DrawNext for each debt.
        if (event.framesHeld == 0 && drawOwed_.exchange(false)) {
            VX_LOG(sys::Logger::Verbose) << "the viewers let go of their frame: the host may draw";
            raise(VirtualDisplayEvent::DrawNext, 0);
        }
    }
    // Passed on last, after the host's events; this is how the engine, subscribed to this object,
    // is woken for its next step.
    sys::EventTemplate<PainterEvent>::Source::notify(event);
}

} // namespace vx::tk::posixvxm
