/*
 * Turns the damage of one head's canvas into encoded frames and reports the fate of each as an
 * event. The setters note or pass on changes; render then applies what is dirty, gets a quality
 * from the policy, plans the damage, opens the frame on the stream, renders and ends it.
 * Completions arrive through the stream's event and are matched with rendered frames in either
 * order. frameLock_ guards that matching and qualityLock_ guards the policy, and no code here
 * takes one while holding the other.
 */
#include "core/device/window/DeviceWindow.h"

#include "core/encoder/conformance/ConformanceException.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/time/StopWatchClock.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace vx::nazo::vx3::device {

namespace device_window {

bool hasEmptyRegion(const dez::update::CanvasPlacement& p) {
    return p.deviceWidth <= 0 || p.deviceHeight <= 0 || p.canvasWidth <= 0 || p.canvasHeight <= 0;
}

// The coding quality of a frame's regions coded again after the adapter refused the frame: half
// of what it failed at, so that the retry fits better.
std::uint8_t redoQuality(std::int32_t failedAt) {
    // A failure at 81 gives 40. The clamp comes first, so 300 gives 127 and a negative value gives
    // 0.
    return static_cast<std::uint8_t>(std::clamp(failedAt, 0, 255) / 2);
}

} // namespace device_window

// What the encoding of one frame decided, for its end.
struct DeviceWindow::Encoded {
    encoder::QualityDecision decision;
    // The frame was opened on the stream and must be ended there.
    bool begun = false;
};

DeviceWindow::DeviceWindow(std::shared_ptr<const void> owner, Head& head,
                           std::shared_ptr<RenderControlSource> renderControlSource,
                           std::unique_ptr<encoder::IQualityPolicy> qualityPolicy,
                           std::unique_ptr<encoder::VideoStreamStrategy> streamStrategy,
                           std::unique_ptr<encoder::TGRenderer> renderer,
                           std::unique_ptr<IVideoDetector> videoDetector)
    : sys::Identity("DeviceWindow", std::to_string(head.id()), nullptr),
      sys::Logger::Logged("DeviceWindow", std::to_string(head.id())), owner_(std::move(owner)),
      head_(head), streamStrategy_(std::move(streamStrategy)),
      renderControlSource_(std::move(renderControlSource)),
      qualityPolicy_(std::move(qualityPolicy)), renderer_(std::move(renderer)),
      videoDetector_(std::move(videoDetector)) {
    // The members are tested, not the parameters, which are empty after the moves above. head_ is
    // a reference, so the head must outlive the window.
    if (!renderControlSource_ || !streamStrategy_ || !qualityPolicy_ || !renderer_ ||
        !videoDetector_)
        throw std::invalid_argument("a device window needs the head's whole encoder set-up");
    if (placement_ != dez::update::CanvasPlacement{})
        VX_ASSERT_FAILED("placement.isEmpty()");
}

DeviceWindow::~DeviceWindow() {
    // The subscriptions go before the objects they point to.
    renderControlListen_.reset();
    frameCompleteListen_.reset();
}

void DeviceWindow::start() {
    // The old subscription ends first. Assigning over it would create the new one while the old
    // still lived, and an event could then arrive twice.
    renderControlListen_.reset();
    renderControlListen_ = std::make_unique<sys::EventTemplate<RenderControlEvent>::Listen>(
        this, renderControlSource_.get());
    streamStrategy_->start();
    frameCompleteListen_.reset();
    frameCompleteListen_ =
        std::make_unique<sys::EventTemplate<encoder::FrameCompleteEvent>::Listen>(
            this, streamStrategy_.get());
}

void DeviceWindow::stop() {
    frameCompleteListen_.reset();
    renderControlListen_.reset();
}

void DeviceWindow::setCanvasState(const sys::CompositionMap& composition) {
    canvasEmpty_ = composition.width() <= 0 || composition.height() <= 0;
    encoder::SourceLayout layout;
    layout.map = composition;
    layout.x = composition.x();
    layout.y = composition.y();
    layout.size = {composition.width(), composition.height()};
    renderer_->setSourceLayout(layout);
}

void DeviceWindow::setPlacement(const dez::update::CanvasPlacement& placement) {
    if (device_window::hasEmptyRegion(placement)) {
        // Stored as the default placement, so the next one with a real region differs from it and
        // sets rendererDirty_.
        placement_ = {};
        streamStrategy_->blank();
        return;
    }
    if (device_window::hasEmptyRegion(placement_))
        streamStrategy_->resume();
    // Has to be compared before placement_ is overwritten below. Repeating the same placement does
    // not force a full frame, though the surfaces are still handed over again.
    if (placement != placement_)
        rendererDirty_ = true;
    // The surfaces' views are taken through the transform: they are handed over again before
    // the next frame.
    renderer_->setTransform(
        {placement.canvasX, placement.canvasY, placement.canvasWidth, placement.canvasHeight},
        {placement.deviceX, placement.deviceY, placement.deviceWidth, placement.deviceHeight},
        placement.rotation);
    placement_ = placement;
    surfacesDirty_ = true;
}

void DeviceWindow::addSurface(std::uint8_t id, const sys::Surface* surface) {
    if (id >= SurfaceSlots) {
        VX_LOG(sys::Logger::Warn) << "surface id " << int{id} << " names no surface; ignored";
        return;
    }
    // Only the pointer is kept, and encode uses it again later, so the surface must stay alive
    // until it is removed or replaced.
    surfaces_[id] = surface;
    renderer_->setSource(id, surface);
}

void DeviceWindow::removeSurface(std::uint8_t id) {
    if (id >= SurfaceSlots) {
        VX_LOG(sys::Logger::Warn) << "surface id " << int{id} << " names no surface; ignored";
        return;
    }
    // Cleared here as well, or encode would hand the old pointer back to the renderer after the
    // next placement.
    surfaces_[id] = nullptr;
    renderer_->setSource(id, nullptr);
}

void DeviceWindow::deliverMessage(const dez::update::CanvasMessage& message) {
    // The values reach the renderer only through reconfigure, hence the dirty flag, which also
    // makes the next frame a full one.
    message_ = message;
    rendererDirty_ = true;
}

void DeviceWindow::render(std::uint32_t frameNumber, const sys::DamageMap& damage,
                          const dez::update::FrameInfo& frame) {
    const bool noPlacement = device_window::hasEmptyRegion(placement_);
    const bool noDamage = damage.width() <= 0 || damage.height() <= 0;
    // Skipping leaves the dirty flags set, so a pending reconfiguration waits for the next frame
    // that is really encoded.
    if (noPlacement || canvasEmpty_ || noDamage) {
        VX_LOG(sys::Logger::Debug) << "frame " << frameNumber << " skipped: "
                                   << (noPlacement    ? "no placement"
                                       : canvasEmpty_ ? "empty canvas"
                                                      : "no damage");
        send(Event::FrameSkipped, frameNumber, -1);
        return;
    }
    const sys::StopWatchClock& clock = sys::StopWatchClock::instance();
    const std::int64_t start = clock.now();
    bool ok = true;
    bool dropped = false;
    Encoded encoded;
    try {
        encode(frameNumber, damage, frame, encoded);
        renderer_->render();
    } catch (const codec::ConformanceException& e) {
        VX_LOG(sys::Logger::Error)
            << "frame " << frameNumber << " breaks the adapter's limits: " << e.what();
        ok = false;
        // The same plan would break them again with every frame: the whole frame is coded
        // again, at one lower quality.
        renderer_->redoWholeFrame(device_window::redoQuality(encoded.decision.quality));
    } catch (...) {
        VX_LOG(sys::Logger::Error)
            << "frame " << frameNumber << " failed: " << sys::describeCurrentException();
        // The failure may have come halfway, so the next frame configures the renderer anew and
        // codes the whole area.
        rendererDirty_ = true;
        dropped = true;
    }
    {
        // Runs for failed frames too. The lock is needed because completions reach the same policy
        // from the stream's event.
        sys::ScopedLock quality(qualityLock_);
        qualityPolicy_->frameSent(frameNumber);
    }
    if (encoded.begun)
        streamStrategy_->endFrame(frameNumber, !ok);
    else
        // No frame was opened on the stream: there is nothing to end or roll back.
        VX_LOG(sys::Logger::Debug) << "frame " << frameNumber << " never reached the stream";
    const std::int64_t elapsedMs = clock.ticksToMilliseconds(clock.now() - start);
    // Asked again after endFrame, since encode asked before this frame was opened. An overrun
    // aborts the frame even when nothing was thrown.
    const bool overrun = streamStrategy_->conformance().overrun;
    if (dropped) {
        send(Event::FrameSkipped, frameNumber, -1);
    } else if (ok && !overrun) {
        frameDone(frameNumber, elapsedMs);
    } else {
        if (ok) {
            // The adapter keeps showing the previous frame: what this one coded is coded again
            // with the next, so the picture catches up instead of keeping stale regions.
            VX_LOG(sys::Logger::Debug) << "frame " << frameNumber
                                       << " over the adapter's limits; coded again with the next";
            renderer_->redoLastFrame(device_window::redoQuality(encoded.decision.quality));
        }
        send(Event::FrameAborted, frameNumber, -1);
    }
    // Frames are rendered one at a time, so only the frame just rendered can have completed
    // early, and frameDone took it. What is left are completions of frames that were aborted
    // or skipped, arriving after their end: kept, they would pile up for ever.
    sys::ScopedLock frames(frameLock_);
    if (!completedEarly_.empty()) {
        VX_LOG(sys::Logger::Debug)
            << completedEarly_.size() << " completions of frames not shown dropped";
        completedEarly_.clear();
    }
}

// Brings a frame to the point where it is open on the stream; render does the rest. Surfaces and
// configuration come before the damage, so that the plan is made with current settings. Progress
// is left in encoded, where render finds it even after an exception.
void DeviceWindow::encode(std::uint32_t frameNumber, const sys::DamageMap& given,
                          const dez::update::FrameInfo& frame, Encoded& encoded) {
    if (surfacesDirty_) {
        surfacesDirty_ = false;
        for (std::size_t id = 0; id < SurfaceSlots; ++id)
            if (surfaces_[id] != nullptr)
                addSurface(static_cast<std::uint8_t>(id), surfaces_[id]);
    }
    bool full = false;
    if (rendererDirty_) {
        rendererDirty_ = false;
        reconfigure();
        full = true;
    }
    // After a reconfiguration one damaged cell over the same rectangle replaces the given map, so
    // no area passes as moved or unchanged.
    sys::DamageMap whole;
    if (full)
        whole.reset(given.rect(), {sys::DamageCell::Damaged, 0, 0});
    const sys::DamageMap& damage = full ? whole : given;

    const std::int64_t frameTime =
        frame.updateStartTime != 0 ? frame.updateStartTime : sys::StopWatchClock::instance().now();
    videoDetector_->observe(frameTime, RectMapCoverage<sys::DamageCell>(damage));

    encoder::QualityInput input;
    input.contentFrameRate = frame.framesPerSecond;
    input.conformance = streamStrategy_->conformance();
    // Measured before addDamage, so it describes the picture as it stood before this frame.
    input.displayedQuality = averageQuality();
    input.videoContent = videoDetector_->isVideo();
    // The tile classes of the frame: areas damaged anew and areas only moved.
    std::int64_t damagedArea = 0;
    std::int64_t movedArea = 0;
    auto at = damage.begin();
    // The body runs before the first test and so needs at least one cell; render has already
    // turned away maps without width or height.
    do {
        const auto rect = at.rect();
        // Widened before multiplying: 50000 by 50000 is 2,500,000,000, too much for a signed
        // 32-bit integer.
        const std::int64_t area = std::int64_t{rect.width} * rect.height;
        if (at.cell->value.kind == sys::DamageCell::Damaged)
            damagedArea += area;
        else if (at.cell->value.kind == sys::DamageCell::Moved)
            movedArea += area;
    } while (at.next());
    // Capped before the cast: 2,500,000,000 arrives as 2,147,483,647 and not as a negative number.
    input.windowValue0 = static_cast<std::int32_t>(std::min<std::int64_t>(damagedArea, INT32_MAX));
    input.windowValue1 = static_cast<std::int32_t>(std::min<std::int64_t>(movedArea, INT32_MAX));
    input.pixelCount =
        static_cast<std::uint32_t>(std::int64_t{damage.width()} * std::int64_t{damage.height()});

    {
        sys::ScopedLock quality(qualityLock_);
        encoded.decision = qualityPolicy_->decide(input);
    }
    // Clamping keeps the cast from wrapping: 260 becomes 255, not 4.
    const auto toQuality = [](std::int32_t q) {
        return static_cast<std::uint8_t>(std::clamp(q, 0, 255));
    };
    renderer_->addDamage(damage, toQuality(encoded.decision.maximum),
                         toQuality(encoded.decision.quality));
    const bool fullFrame = full || given.isSingleDamagedCell();
    std::vector<std::uint8_t> qualities;
    // Read after addDamage, so that this frame's damage is part of the plan. Qualities that cover
    // no area are left out.
    for (const auto& [quality, area] : renderer_->plannedQualityAreas())
        if (area > 0)
            qualities.push_back(quality);
    // Set before the call, so that render still ends the frame if beginFrame throws.
    encoded.begun = true;
    streamStrategy_->beginFrame(frameNumber, modeSize_, qualities, fullFrame);
    {
        sys::ScopedLock quality(qualityLock_);
        qualityPolicy_->frameQueued(frameNumber, input, encoded.decision);
    }
}

// The head's mode is read only here, so modeSize_ keeps its value until the renderer is next
// marked dirty.
void DeviceWindow::reconfigure() {
    const sys::VideoMode mode = head_.getCurrentMode();
    modeSize_ = {mode.horizontal.active, mode.vertical.active};
    const dez::update::CanvasPlacement& p = placement_;
    // One missing side is enough for the fallback. A region at x 100 with width 800 gives a frame
    // 900 wide, so its right edge still fits.
    if (modeSize_.width == 0 || modeSize_.height == 0) {
        // No mode known yet: the frame is as large as the region it shows.
        modeSize_ = {static_cast<std::uint32_t>(p.deviceX + p.deviceWidth),
                     static_cast<std::uint32_t>(p.deviceY + p.deviceHeight)};
        VX_LOG(sys::Logger::Debug) << "head has no mode; frame size " << modeSize_.width << " x "
                                   << modeSize_.height << " from the placement";
    }
    encoder::FillParameters fill;
    // The message's raw values are copied over the fill byte for byte. If the sizes differed, the
    // copy would read too far or leave values behind, so the build stops instead.
    static_assert(sizeof(fill) == sizeof(message_.values));
    std::memcpy(&fill, message_.values, sizeof(fill));
    renderer_->configure(
        {p.deviceX, p.deviceY, p.deviceWidth, p.deviceHeight},
        {static_cast<std::int32_t>(modeSize_.width), static_cast<std::int32_t>(modeSize_.height)},
        fill);
}

// Weights each quality by its area: 80 over 300 pixels and 40 over 100 give 28000 / 400 = 70. The
// fraction is dropped, and with no area displayed the result is 0.
std::int32_t DeviceWindow::averageQuality() const {
    std::int64_t weighted = 0;
    std::int64_t total = 0;
    for (const auto& [quality, area] : renderer_->displayedQualityAreas()) {
        weighted += std::int64_t{quality} * area;
        total += area;
    }
    if (total <= 0)
        return 0;
    const std::int64_t average = weighted / total;
    if (average >= 256)
        VX_ASSERT_FAILED("averageQuality < 256");
    return static_cast<std::int32_t>(average);
}

void DeviceWindow::frameDone(std::uint32_t frameNumber, std::int64_t elapsedMs) {
    // Held while sending, so that FrameDone goes out before another thread can report the same
    // frame's completion. Listeners therefore run under this lock.
    sys::ScopedLock frames(frameLock_);
    VX_LOG(sys::Logger::Verbose) << "frame " << frameNumber << " done in " << elapsedMs << " ms";
    send(Event::FrameDone, frameNumber, static_cast<std::int32_t>(elapsedMs));
    // If frame 7 completed while render was still busy with it, handle left 7 in completedEarly_,
    // and it is reported here right after FrameDone. Otherwise 7 waits in renderedFrames_ for its
    // completion.
    if (completedEarly_.erase(frameNumber) != 0) {
        VX_LOG(sys::Logger::Verbose) << "frame " << frameNumber << " completed";
        send(Event::Informational, frameNumber, -1);
    } else {
        renderedFrames_.insert(frameNumber);
    }
}

void DeviceWindow::handle(const sys::EventTemplate<RenderControlEvent>::Source*,
                          const RenderControlEvent& event) {
    if (event.kind == RenderControlEvent::Refresh)
        send(Event::WantsFrame, 0, -1);
}

void DeviceWindow::handle(const sys::EventTemplate<encoder::FrameCompleteEvent>::Source*,
                          const encoder::FrameCompleteEvent& event) {
    {
        sys::ScopedLock frames(frameLock_);
        // Erasing both tests and consumes the entry, so a second completion of the same frame is
        // not reported again.
        if (renderedFrames_.erase(event.frameId) != 0) {
            VX_LOG(sys::Logger::Verbose) << "frame " << event.frameId << " completed";
            send(Event::Informational, event.frameId, -1);
        } else {
            completedEarly_.insert(event.frameId);
        }
    }
    // Taken only after frameLock_ is released. The policy hears of every completion, including
    // those of aborted or skipped frames.
    sys::ScopedLock quality(qualityLock_);
    qualityPolicy_->frameCompleted(event.frameId);
}

void DeviceWindow::send(std::int32_t kind, std::uint32_t frameNumber, std::int32_t value) {
    Event event;
    event.kind = kind;
    event.frameNumber = static_cast<std::int32_t>(frameNumber);
    event.value = value;
    notify(event);
}

} // namespace vx::nazo::vx3::device
