/*
 * Holds the viewer's subscription to one source connection and fires the viewer's events. connect
 * sets up one direction only, source to viewer; events passed to send reach the source after the
 * source's own connect has registered it here, so a full join needs both halves. send does not
 * take lock_.
 */
#include "core/dez/connection/ViewerConnection.h"

#include "core/dez/connection/SourceConnection.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"

namespace vx::dez {

ViewerConnection::~ViewerConnection() {
    sys::ScopedLock lock(lock_);
    if (joined_ != nullptr) {
        VX_ASSERT_FAILED("viewer connection separated before destruction");
        joined_->removeHandler(this);
        joined_ = nullptr;
    }
}

void ViewerConnection::connect(SourceConnection* source) {
    if (source == nullptr) {
        VX_ASSERT_FAILED("source != nullptr");
        return;
    }
    VX_LOG(sys::Logger::Verbose) << "joining " << source->getFullName();
    sys::ScopedLock lock(lock_);
    if (joined_ != nullptr) {
        VX_LOG(sys::Logger::Error) << "joining " << source->getFullName() << " refused: joined to "
                                   << joined_->getFullName();
        throw sys::MessageException(AlreadyJoined);
    }
    // Subscribing comes before joined_ is set, so if addHandler throws, this half still counts as
    // free.
    source->addHandler(this);
    joined_ = source;
}

void ViewerConnection::disconnect(SourceConnection* source) {
    if (source == nullptr) {
        VX_ASSERT_FAILED("source != nullptr");
        return;
    }
    VX_LOG(sys::Logger::Verbose) << "leaving " << source->getFullName();
    sys::ScopedLock lock(lock_);
    // Compared under the lock: if two threads leave the same source, the second finds joined_ null
    // and is refused.
    if (source != joined_) {
        VX_LOG(sys::Logger::Error)
            << "leaving " << source->getFullName() << " refused: it is not the joined source";
        return;
    }
    source->removeHandler(this);
    joined_ = nullptr;
}

void ViewerConnection::send(const ViewerEvent& event) {
    VX_LOG(sys::Logger::Verbose) << event;
    notify(event);
}

void ViewerConnection::sendCapabilities(std::shared_ptr<IViewerCapabilities> capabilities) {
    send(ViewerEvent::notifyViewerCapabilities(std::move(capabilities)));
}

} // namespace vx::dez
