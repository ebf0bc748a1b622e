/*
 * Runs the source's end of a join. connect records the viewer and subscribes to its events, handle
 * turns those events into the request methods, and the send methods wrap their arguments in a
 * SourceEvent that fire logs and passes to the subscribers. lock_ guards joined_ and the change of
 * subscription, and it is free again before an event goes out. The viewer has to subscribe to this
 * object before connect is called, or it misses the capabilities request.
 */
#include "core/dez/connection/SourceConnection.h"

#include "core/dez/connection/ViewerConnection.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"

namespace vx::dez {

SourceConnection::~SourceConnection() {
    sys::ScopedLock lock(lock_);
    if (joined_ != nullptr) {
        VX_ASSERT_FAILED("source connection separated before destruction");
        // Without this the viewer's handler list would keep a pointer to a destroyed object.
        joined_->removeHandler(this);
        joined_ = nullptr;
    }
}

void SourceConnection::connect(ViewerConnection* viewer) {
    if (viewer == nullptr) {
        VX_ASSERT_FAILED("viewer != nullptr");
        return;
    }
    {
        // The block ends before the request is sent: events run synchronously, so the viewer's
        // answer can arrive in handle while connect is still running.
        sys::ScopedLock lock(lock_);
        // The viewer that is already joined is refused too, so it is not subscribed to twice.
        if (joined_ != nullptr) {
            VX_LOG(sys::Logger::Error) << "viewer " << viewer->getFullName()
                                       << " refused: " << joined_->getFullName() << " is joined";
            throw sys::MessageException(AlreadyJoined);
        }
        joined_ = viewer;
        VX_LOG(sys::Logger::Verbose) << "joined by " << viewer->getFullName();
        viewer->addHandler(this);
    }
    VX_LOG(sys::Logger::Verbose) << "asking the viewer for its capabilities";
    sendRequestViewerCapabilities();
}

void SourceConnection::disconnect(ViewerConnection* viewer) {
    if (viewer == nullptr) {
        VX_ASSERT_FAILED("viewer != nullptr");
        return;
    }
    {
        sys::ScopedLock lock(lock_);
        if (viewer != joined_) {
            VX_LOG(sys::Logger::Error) << "separation from " << viewer->getFullName()
                                       << " refused: it is not the joined viewer";
            return;
        }
        joined_ = nullptr;
        VX_LOG(sys::Logger::Verbose) << "separated from " << viewer->getFullName();
        viewer->removeHandler(this);
    }
    // The empty pointer says that there is no canvas. It reaches the viewer only while the viewer
    // is still subscribed here, so the viewer should drop its own subscription after this call.
    sendNotifyCanvas({});
}

void SourceConnection::handle(const sys::EventTemplate<ViewerEvent>::Source*,
                              const ViewerEvent& event) {
    switch (event.kind) {
    case ViewerEvent::RequestMode:
        requestMode(event.capabilities);
        break;
    case ViewerEvent::RequestCanvas:
        requestCanvas();
        break;
    case ViewerEvent::NotifyViewerCapabilities:
        notifyViewerCapabilities(event.capabilities);
        break;
    case ViewerEvent::RequestState:
        requestState();
        break;
    case ViewerEvent::RequestRotation:
        requestRotation(event.rotation);
        break;
    default:
        break;
    }
}

void SourceConnection::fire(const SourceEvent& event) {
    VX_LOG(sys::Logger::Verbose) << "sending " << event;
    notify(event);
}

void SourceConnection::sendRequestViewerCapabilities() {
    fire(SourceEvent::requestViewerCapabilities());
}

void SourceConnection::sendNotifyMode(const sys::DisplayMode& mode, const SourcePoint& position) {
    fire(SourceEvent::notifyMode(mode, position));
}

void SourceConnection::sendNotifyCanvas(std::shared_ptr<IViewerCanvas> canvas) {
    fire(SourceEvent::notifyCanvas(std::move(canvas)));
}

void SourceConnection::sendNotifyState(const State& state) {
    fire(SourceEvent::notifyState(state));
}

void SourceConnection::sendNotifyRotation(sys::geometry::Rotation rotation, std::int32_t detail) {
    fire(SourceEvent::notifyRotation(rotation, detail));
}

} // namespace vx::dez
