/*
 * Finds the viewer that shows a display by searching a private copy of the published association
 * list. Events replace that copy as a whole, and a lookup goes from source to source handle, to
 * viewer handle, to the viewer's interface. An unmatched handle ends the chain with null before
 * the provider is asked.
 */
#include "core/entry/director/SourceViewerAssociationHelper.h"

namespace vx::tk::posixvxm {

SourceViewerAssociationHelper::SourceViewerAssociationHelper(
    IDisplayViewerProvider* viewerProvider, dez::ISourceProvider* sourceProvider,
    dez::connectionManager::ConnectionManager* connectionManager)
    : sys::Identity("SourceViewerAssociationHelper", nullptr), sys::Logger::Logged(
                                                                   "SourceViewerAssociationHelper"),
      viewerProvider_(viewerProvider), sourceProvider_(sourceProvider),
      connectionManager_(connectionManager) {
    // Registration is the last step, so an event arriving at once finds the members ready.
    connectionManager_->events().addHandler(this);
}

SourceViewerAssociationHelper::~SourceViewerAssociationHelper() {
    connectionManager_->events().removeHandler(this);
}

void SourceViewerAssociationHelper::handle(
    const sys::EventTemplate<dez::connectionManager::Event>::Source*,
    const dez::connectionManager::Event& event) {
    if (event.kind != dez::connectionManager::Event::Associations)
        return;
    // Declared outside the locked block, this takes the old list, whose entries are released only
    // after the lock is dropped.
    dez::SourceViewerAssociations replaced;
    {
        sys::ScopedLock lock(lock_);
        replaced.swap(associations_);
        associations_ = event.associations;
    }
    VX_LOG(sys::Logger::Debug) << event.associations.size() << " associations";
}

const void* SourceViewerAssociationHelper::viewerForSource(const void* sourceHandle) {
    sys::ScopedLock lock(lock_);
    for (const auto& association : associations_) {
        if (association->source() == sourceHandle)
            return association->viewer();
    }
    return nullptr;
}

std::shared_ptr<INazoViewerInterface>
SourceViewerAssociationHelper::viewerInterfaceFor(dez::IConfigurableSource* source) {
    const void* viewer = viewerForSource(sourceProvider_->sourceHandle(source));
    if (viewer == nullptr)
        return nullptr;
    return viewerProvider_->viewerInterface(viewer);
}

} // namespace vx::tk::posixvxm
