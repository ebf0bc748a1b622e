/*
 * Relays canvas-viewer calls to one replaceable target and raises the target's events again as its
 * own. The setters record their argument before forwarding it, and replay feeds those records to a
 * newly attached target. lock_ covers the calls and the swap of targets; outstandingLock_ covers
 * only the two fields that say which frame still awaits its done event. Where both are held, lock_
 * is taken first. Targets are swapped through the object that lock() returns, because attach and
 * detach take no lock_ themselves.
 */
#include "core/dez/device/CanvasViewerControl.h"

#include "core/dez/update/CanvasPlacementText.h"
#include "core/sys/assert/Assert.h"

namespace vx::nazo::vx3::device {

using dez::update::CanvasMessage;
using dez::update::CanvasPlacement;
using dez::update::FrameInfo;
using dez::update::ICanvasViewer;

// The ScopedLock member takes the lock here and holds it for this object's lifetime, which is what
// lets the two calls below go straight to the control.
LockedCanvasViewerControl::LockedCanvasViewerControl(ICanvasViewerControl& control,
                                                     sys::CriticalSection& lock)
    : lock_(lock), control_(control) {}

LockedCanvasViewerControl::~LockedCanvasViewerControl() = default;

void LockedCanvasViewerControl::attach(ICanvasViewer* target) {
    control_.attach(target);
}

std::int32_t LockedCanvasViewerControl::detach() {
    return control_.detach();
}

CanvasViewerControl::CanvasViewerControl(ICanvasViewer* initialTarget)
    : sys::Identity("CanvasViewerControl", "", nullptr), sys::Logger::Logged(
                                                             "CanvasViewerControl") {
    sys::ScopedLock lock(lock_);
    attach(initialTarget);
}

CanvasViewerControl::~CanvasViewerControl() {
    sys::ScopedLock lock(lock_);
    subscription_.reset();
    target_ = nullptr;
}

bool CanvasViewerControl::setPlacement(const CanvasPlacement& placement) {
    sys::ScopedLock lock(lock_);
    placement_ = placement;
    // Without a target the call still succeeds, since the recorded value is there for replay to
    // hand on.
    return target_ == nullptr || target_->setPlacement(placement);
}

bool CanvasViewerControl::addSurface(std::uint8_t id, const sys::Surface* view) {
    // The array has slots 0 to 254, so id 255 would index one past its end.
    if (id >= SurfaceSlots) {
        VX_LOG(sys::Logger::Warn) << "surface id " << int{id} << " refused";
        return false;
    }
    sys::ScopedLock lock(lock_);
    // Only the pointer is kept, and replay may pass it to a later target, so the surface must stay
    // alive until it is removed.
    surfaces_[id] = view;
    return target_ == nullptr || target_->addSurface(id, view);
}

bool CanvasViewerControl::removeSurface(std::uint8_t id) {
    if (id >= SurfaceSlots) {
        VX_LOG(sys::Logger::Warn) << "removal of surface id " << int{id} << " refused";
        return false;
    }
    sys::ScopedLock lock(lock_);
    surfaces_[id] = nullptr;
    return target_ == nullptr || target_->removeSurface(id);
}

bool CanvasViewerControl::setCanvasState(const sys::CompositionMap& composition) {
    sys::ScopedLock lock(lock_);
    canvasState_ = composition;
    return target_ == nullptr || target_->setCanvasState(composition);
}

bool CanvasViewerControl::render(std::uint32_t frameNumber, const sys::DamageMap& damage,
                                 const FrameInfo& info) {
    sys::ScopedLock lock(lock_);
    if (target_ == nullptr)
        return false;
    {
        // Recorded before the target is called, because its done event may arrive before render
        // returns. For frame 7, handle then finds 7 owed, clears it and passes the event on;
        // recorded later, the event would be dropped. The small lock is released first so that
        // handle can take it on another thread.
        sys::ScopedLock owed(outstandingLock_);
        outstanding_ = true;
        outstandingFrame_ = frameNumber;
    }
    if (target_->render(frameNumber, damage, info))
        return true;
    // Not taken: no answer will come, and the engine must not wait for one.
    sys::ScopedLock owed(outstandingLock_);
    if (outstanding_ && outstandingFrame_ == frameNumber)
        outstanding_ = false;
    return false;
}

bool CanvasViewerControl::signalIdle() {
    sys::ScopedLock lock(lock_);
    // Nothing is recorded here, so an idle signal given without a target is not repeated to the
    // next one.
    return target_ == nullptr || target_->signalIdle();
}

bool CanvasViewerControl::deliverMessage(const CanvasMessage& message) {
    sys::ScopedLock lock(lock_);
    message_ = message;
    hasMessage_ = true;
    return target_ == nullptr || target_->deliverMessage(message);
}

std::unique_ptr<LockedCanvasViewerControl> CanvasViewerControl::lock() {
    // The control must outlive the returned object, which keeps a reference to it.
    return std::make_unique<LockedCanvasViewerControl>(*this, lock_);
}

void CanvasViewerControl::attach(ICanvasViewer* target) {
    if (target == nullptr) {
        VX_ASSERT_FAILED("target != nullptr");
        return;
    }
    target_ = target;
    // The new subscription first: an event of the old target still in delivery is handled once.
    auto subscription = std::make_unique<sys::EventTemplate<Event>::Listen>(this, target);
    subscription_ = std::move(subscription);
    bool owed = false;
    std::uint32_t frame = 0;
    {
        // The flag is read and cleared in one step, so either this code or handle ends the frame,
        // not both. If frame 12 is owed and cleared here, a late done for 12 finds nothing owed
        // and is dropped.
        sys::ScopedLock lock(outstandingLock_);
        owed = outstanding_;
        frame = outstandingFrame_;
        outstanding_ = false;
    }
    if (owed) {
        VX_LOG(sys::Logger::Verbose) << "frame " << frame << " of the old target ended as done";
        // Sent straight to the control's own listeners; handle would drop it, as the flag is
        // already cleared.
        notify(Event{this, Event::FrameDone, static_cast<std::int32_t>(frame), -1});
    }
    replay();
}

void CanvasViewerControl::replay() {
    // Without a usable placement nothing is replayed, surfaces and message included, though the
    // records stay.
    if (!dez::update::isUsablePlacement(placement_))
        return;
    target_->setPlacement(placement_);
    for (std::size_t id = 0; id < SurfaceSlots; ++id) {
        // addSurface takes lock_ again although attach's caller already holds it, so the lock must
        // allow re-entry by its holder.
        if (surfaces_[id] != nullptr)
            addSurface(static_cast<std::uint8_t>(id), surfaces_[id]);
    }
    if (canvasState_)
        target_->setCanvasState(*canvasState_);
    if (hasMessage_)
        target_->deliverMessage(message_);
}

// A frame still owed stays marked, and the next attach ends it. render cannot overwrite the mark
// meanwhile, because it returns early without a target.
std::int32_t CanvasViewerControl::detach() {
    subscription_.reset();
    target_ = nullptr;
    return 0;
}

void CanvasViewerControl::handle(const sys::EventTemplate<Event>::Source*, const Event& event) {
    if (event.kind == Event::FrameDone) {
        bool matches = false;
        std::uint32_t owedFrame = 0;
        bool owed = false;
        {
            sys::ScopedLock lock(outstandingLock_);
            owed = outstanding_;
            owedFrame = outstandingFrame_;
            // Frame numbers are unsigned in render but signed in events. Casting the same way as
            // attach does keeps large ones equal: 4294967295 matches an event carrying -1.
            matches = owed && static_cast<std::int32_t>(owedFrame) == event.frameNumber;
            if (matches)
                outstanding_ = false;
        }
        if (!matches) {
            VX_LOG(sys::Logger::Warn) << "done for frame " << event.frameNumber << " dropped: "
                                      << (owed ? "frame " + std::to_string(owedFrame) + " is owed"
                                               : std::string("no frame is owed"));
            return;
        }
    }
    Event own = event;
    own.source = this;
    notify(own);
}

std::unique_ptr<ICanvasViewerControl>
CanvasViewerControlFactory::create(ICanvasViewer* initialTarget) {
    return std::make_unique<CanvasViewerControl>(initialTarget);
}

} // namespace vx::nazo::vx3::device
