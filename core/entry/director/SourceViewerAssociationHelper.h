#pragma once
// Which viewer shows a given display: a copy of the connection manager's latest association
// list, replaced on every published list (on the connection manager's thread) and read by the
// DDC path on the host's threads, under the helper's lock. The lock is never held while the
// viewer provider is asked.

#include "core/dez/manager/ConnectionManager.h"
#include "core/dez/source/SourceProvider.h"
#include "core/entry/director/DisplayViewerProvider.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <memory>

namespace vx::tk::posixvxm {

class ISourceViewerAssociationHelper {
public:
    virtual ~ISourceViewerAssociationHelper() = default;
    // The viewer handle of the first association of that source; null when none.
    virtual const void* viewerForSource(const void* sourceHandle) = 0;
    // Empty when no viewer shows the display.
    virtual std::shared_ptr<INazoViewerInterface>
    viewerInterfaceFor(dez::IConfigurableSource* source) = 0;
};

class SourceViewerAssociationHelper
    : public virtual sys::Logger::Logged,
      public sys::EventTemplate<dez::connectionManager::Event>::Handler,
      public ISourceViewerAssociationHelper {
public:
    // All three are borrowed and outlive the helper; registers with the connection manager.
    SourceViewerAssociationHelper(IDisplayViewerProvider* viewerProvider,
                                  dez::ISourceProvider* sourceProvider,
                                  dez::connectionManager::ConnectionManager* connectionManager);
    ~SourceViewerAssociationHelper() override;

    const void* viewerForSource(const void* sourceHandle) override;
    std::shared_ptr<INazoViewerInterface>
    viewerInterfaceFor(dez::IConfigurableSource* source) override;
    // A new list replaces the copy; a failed connect leaves it.
    void handle(const sys::EventTemplate<dez::connectionManager::Event>::Source* source,
                const dez::connectionManager::Event& event) override;

private:
    IDisplayViewerProvider* viewerProvider_;
    dez::ISourceProvider* sourceProvider_;
    dez::connectionManager::ConnectionManager* connectionManager_;
    sys::CriticalSection lock_;
    dez::SourceViewerAssociations associations_;
};

} // namespace vx::tk::posixvxm
