#pragma once
// The pairing logic: which source each viewer shows. A pairing is keyed by the viewer's name;
// connect loads the stored configuration pair of that name, acquires the viewer and then the
// source it describes and joins them. After every change of the pairings the whole association
// list is published.
//
// Every operation runs on the connection manager's engine thread, one at a time; only the
// handler of the viewer provider's events runs on the provider's thread, and it only forwards.

#include "core/dez/IViewerProvider.h"
#include "core/dez/config/Configuration.h"
#include "core/dez/connection/SourceViewerConnection.h"
#include "core/dez/manager/ConnectionManagerEvent.h"
#include "core/dez/source/SourceProvider.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace vx::dez::connectionManager {

class ConnectionManagerImplBase : public sys::EventTemplate<Event>::Source,
                                  public sys::EventTemplate<ViewerProviderEvent>::Source {
public:
    ~ConnectionManagerImplBase() override = default;
    virtual void connectAll() = 0;
    virtual void connect(const std::string& viewerName) = 0;
    virtual void disconnect(const std::string& viewerName) = 0;
    virtual void disconnectAll() = 0;
    virtual void reset(IConfigurationStore* store) = 0;
    virtual void setStore(IConfigurationStore* store) = 0;
    virtual void saveConnections() = 0;

    sys::EventTemplate<Event>::Source& eventSource() { return *this; }
    sys::EventTemplate<ViewerProviderEvent>::Source& providerEventSource() { return *this; }
};

class ConnectionManagerImpl : public ConnectionManagerImplBase,
                              public virtual sys::Logger::Logged,
                              public sys::EventTemplate<ViewerProviderEvent>::Handler {
public:
    static constexpr std::uint32_t NoSource = SourceViewerConnection::NoSource;
    static constexpr std::uint32_t NoViewer = SourceViewerConnection::NoViewer;

    // The three are borrowed and must outlive the logic. Subscribes to the viewer provider.
    ConnectionManagerImpl(ISourceProvider* sourceProvider, IViewerProvider* viewerProvider,
                          IConfigurationStore* store);
    // Unsubscribes, then destroys the remaining pairings in list order without publishing.
    ~ConnectionManagerImpl() override;
    ConnectionManagerImpl(const ConnectionManagerImpl&) = delete;
    ConnectionManagerImpl& operator=(const ConnectionManagerImpl&) = delete;

    // connectReporting for every available viewer, in the provider's order.
    void connectAll() override;
    // Nothing when the name is paired already. Throws MessageException NoSource (also before
    // any viewer is taken when the pair has no source configuration) or NoViewer (before any
    // source is made); whatever was acquired is given back then.
    void connect(const std::string& viewerName) override;
    // A name that is not paired is a warning only.
    void disconnect(const std::string& viewerName) override;
    // Publishes the empty list, also when there was nothing to drop.
    void disconnectAll() override;
    void reset(IConfigurationStore* store) override;
    void setStore(IConfigurationStore* store) override { store_ = store; }
    void saveConnections() override;

    // connect; any failure is logged and published as ConnectFailed instead of leaving.
    void connectReporting(const std::string& viewerName);
    // Publishes a failed connect: an empty list and a copy of the failure.
    void publishFailure(const sys::Exception& error);

    // Forwards the provider's event from the logic's own source, on the provider's thread.
    void handle(const sys::EventTemplate<ViewerProviderEvent>::Source* source,
                const ViewerProviderEvent& event) override;

private:
    void publish();
    // Whether the viewer provider lists the name among its available viewers now.
    bool isListed(const std::string& viewerName);

    ISourceProvider* sourceProvider_;
    IViewerProvider* viewerProvider_;
    IConfigurationStore* store_;
    std::list<std::shared_ptr<SourceViewerConnection>> connections_;
    // Set by connect when the viewer it was to pair is neither handed out nor listed any more:
    // it has left with its adapter, and the failure is logged below ERROR.
    bool viewerLeft_ = false;
};

} // namespace vx::dez::connectionManager
