/*
 * Implements the update canvas on an UpdateEngine that is created when the first viewer or painter
 * needs it and kept until the canvas is destroyed. Viewers, placements and messages go down to the
 * engine, and its events come back through handle, which pauses or resumes the painter.
 * viewersLock_ covers the viewer map and the engine, painterLock_ the painter pointer. Where both
 * are held, viewersLock_ is taken first; handle takes painterLock_ alone, so an event does not
 * wait for a viewer change to finish.
 */
#include "core/dez/update/CanvasImpl.h"

#include "core/dez/update/CanvasPlacementText.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"

#include <exception>

namespace vx::dez::update {

namespace canvasImpl {

// Shared by an empty placement, an engine that did not take the viewer and a move of an unknown
// viewer, so a caller cannot tell these apart by the code.
constexpr std::int32_t RefusedCode = 3;

} // namespace canvasImpl

CanvasImpl::CanvasImpl(const sys::Identity* parent, std::uint32_t engineSyncTimeoutUs)
    : sys::Identity("Canvas", sys::Identity::contextOf(parent), parent),
      sys::Logger::Logged("Canvas", sys::Identity::contextOf(parent)),
      engineSyncTimeoutUs_(engineSyncTimeoutUs) {}

// The painter is detached first, while the engine that provides its sink still exists. The canvas
// then stops being a handler before the engine is stopped and destroyed.
CanvasImpl::~CanvasImpl() {
    sys::ScopedLock lock(viewersLock_);
    bool attached = false;
    {
        sys::ScopedLock painterLock(painterLock_);
        attached = painter_ != nullptr;
    }
    if (attached) {
        VX_LOG(sys::Logger::Warn) << "canvas destroyed with its painter attached";
        // viewersLock_ is already held here and attachPainter takes it again, so the lock has to
        // allow a second entry by the same thread.
        attachPainter(nullptr);
    }
    if (engine_) {
        for (const auto& [viewer, placement] : viewers_)
            engine_->removeViewer(viewer);
        engine_->removeHandler(this);
        engine_->stop();
        engine_.reset();
    }
    VX_LOG(sys::Logger::Debug) << "canvas destroyed";
}

// The caller must hold viewersLock_, as addViewer and attachPainter do; otherwise two threads
// could each create an engine.
void CanvasImpl::ensureEngine() {
    if (engine_)
        return;
    engine_ = std::make_unique<UpdateEngine>(this, engineSyncTimeoutUs_);
    engine_->addHandler(this);
}

void CanvasImpl::addViewer(ICanvasViewer* viewer, const CanvasPlacement& placement) {
    sys::ScopedLock lock(viewersLock_);
    // Checked before ensureEngine, so a refused placement does not create an engine.
    if (!isUsablePlacement(placement)) {
        VX_LOG(sys::Logger::Warn) << "viewer " << static_cast<const void*>(viewer)
                                  << " refused: empty placement " << placement;
        throw sys::ErrorCodeException(canvasImpl::RefusedCode);
    }
    ensureEngine();
    if (!engine_->addViewer(viewer, placement)) {
        // The engine has ended or is stuck: a viewer it may never have seen is not kept.
        VX_LOG(sys::Logger::Error)
            << "the update engine did not take viewer " << static_cast<const void*>(viewer);
        throw sys::ErrorCodeException(canvasImpl::RefusedCode);
    }
    // Stored only after the engine has taken the viewer, so the map never lists one it refused.
    // Adding a viewer that is already listed overwrites its placement.
    viewers_[viewer] = placement;
    VX_LOG(sys::Logger::Debug) << "viewer " << static_cast<const void*>(viewer) << " added at "
                               << placement;
}

void CanvasImpl::moveViewer(ICanvasViewer* viewer, const CanvasPlacement& placement) {
    sys::ScopedLock lock(viewersLock_);
    const auto found = viewers_.find(viewer);
    if (found == viewers_.end()) {
        VX_LOG(sys::Logger::Warn) << "move of viewer " << static_cast<const void*>(viewer)
                                  << " refused: it was not added";
        throw sys::ErrorCodeException(canvasImpl::RefusedCode);
    }
    // engine_ cannot be null here: a viewer enters the map only after ensureEngine, and the engine
    // is reset only in the destructor. The same holds in removeViewer.
    engine_->moveViewer(viewer, placement);
    found->second = placement;
    VX_LOG(sys::Logger::Debug) << "viewer " << static_cast<const void*>(viewer) << " moved to "
                               << placement;
}

void CanvasImpl::removeViewer(ICanvasViewer* viewer) {
    sys::ScopedLock lock(viewersLock_);
    const auto found = viewers_.find(viewer);
    if (found == viewers_.end()) {
        VX_LOG(sys::Logger::Warn) << "removal of viewer " << static_cast<const void*>(viewer)
                                  << " ignored: it was not added";
        return;
    }
    viewers_.erase(found);
    engine_->removeViewer(viewer);
    VX_LOG(sys::Logger::Debug) << "viewer " << static_cast<const void*>(viewer) << " removed";
}

// Clears the pointer under painterLock_ but calls the painter after releasing it, so events that
// arrive meanwhile find no painter and are dropped. An exception from the painter is logged and
// goes no further, which lets a replacement still be attached. Returns the old painter, or null if
// there was none.
Painter* CanvasImpl::detachPainter() {
    Painter* old = nullptr;
    {
        sys::ScopedLock lock(painterLock_);
        old = painter_;
        painter_ = nullptr;
    }
    if (old == nullptr)
        return nullptr;
    try {
        old->setUpdateSink(nullptr);
    } catch (...) {
        VX_LOG(sys::Logger::Fatal)
            << "painter " << static_cast<const void*>(old)
            << " failed to let go of the sink: " << sys::describeCurrentException();
    }
    return old;
}

void CanvasImpl::attachPainter(Painter* painter) {
    sys::ScopedLock lock(viewersLock_);
    Painter* old = detachPainter();
    {
        sys::ScopedLock painterLock(painterLock_);
        // Set before the painter gets its sink, so an event caused by its first update already
        // finds it.
        painter_ = painter;
    }
    if (painter != nullptr) {
        ensureEngine();
        painter->setUpdateSink(&engine_->getUpdateSink());
    }
    VX_LOG(sys::Logger::Debug) << "painter " << static_cast<const void*>(old) << " replaced by "
                               << static_cast<const void*>(painter);
}

// Without an engine the message is dropped. The viewer is not looked up in viewers_, so one that
// was never added is passed on too.
void CanvasImpl::sendToViewer(ICanvasViewer* viewer, const CanvasMessage& message) {
    sys::ScopedLock lock(viewersLock_);
    if (engine_)
        engine_->sendToViewer(viewer, message);
}

void CanvasImpl::handle(const sys::EventTemplate<UpdateEngineEvent>::Source*,
                        const UpdateEngineEvent& event) {
    // Held during the call to the painter, so detachPainter waits for a running pause or resume,
    // and the old painter gets no further call once it has been detached.
    sys::ScopedLock lock(painterLock_);
    if (painter_ == nullptr)
        return;
    // Every kind other than FrameFinished is treated as a resume.
    if (event.kind == UpdateEngineEvent::FrameFinished)
        painter_->pause(event.framesHeld);
    else
        painter_->resume(event.syncId, event.frameValue, event.framesHeld);
}

} // namespace vx::dez::update
