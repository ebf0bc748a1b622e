/*
 * Keeps the list of live pairings, each made of a source and a viewer borrowed from their
 * providers under the viewer's name. connect loads the configurations from the store, acquires the
 * viewer and then the source, and adds the pairing; disconnect removes it, and both then publish
 * the complete list. Provider events are only passed on by handle, and the engine calls back on
 * its own thread to act on them. There is no lock here, so the pairing methods rely on being
 * called from that one thread.
 */
#include "core/dez/manager/ConnectionManagerImpl.h"

#include "core/sys/assert/Assert.h"

#include <algorithm>
#include <vector>

namespace vx::dez::connectionManager {

const char* stateName(State state) {
    switch (state) {
    case State::Starting:
        return "Starting";
    case State::Running:
        return "Running";
    case State::Stopping:
        return "Stopping";
    case State::Stopped:
        return "Stopped";
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new state has no name here.
    return "Unknown";
}

ConnectionManagerImpl::ConnectionManagerImpl(ISourceProvider* sourceProvider,
                                             IViewerProvider* viewerProvider,
                                             IConfigurationStore* store)
    : sys::Identity("ConnectionManager", nullptr), sys::Logger::Logged("ConnectionManager"),
      sourceProvider_(sourceProvider), viewerProvider_(viewerProvider), store_(store) {
    // Subscribed last, when the members are set, since the provider may call handle from now on.
    viewerProvider_->addHandler(this);
}

ConnectionManagerImpl::~ConnectionManagerImpl() {
    // Unsubscribed first, so that no provider event arrives while the pairings are being dropped.
    viewerProvider_->removeHandler(this);
    while (!connections_.empty())
        connections_.pop_front();
}

// Does no pairing itself, whatever thread the provider calls on: the engine's handler on this
// source queues the event for its own thread.
void ConnectionManagerImpl::handle(const sys::EventTemplate<ViewerProviderEvent>::Source*,
                                   const ViewerProviderEvent& event) {
    providerEventSource().notify(event);
}

void ConnectionManagerImpl::connectAll() {
    // A local list, so the loop below is not disturbed if the provider's viewers change while they
    // are being paired.
    const std::vector<std::string> names = viewerProvider_->availableViewers();
    // The joined text, such as "A;B" for two viewers, is built only when it will be logged.
    if (isLogging(sys::Logger::Debug)) {
        std::string joined;
        for (const std::string& name : names)
            joined.append(joined.empty() ? "" : ";").append(name);
        VX_LOG(sys::Logger::Debug) << "available viewers: " << joined;
    }
    for (const std::string& name : names)
        connectReporting(name);
}

// Pairs one viewer and turns a failure into a log line and a ConnectFailed event, so that
// connectAll can go on to the next name.
void ConnectionManagerImpl::connectReporting(const std::string& viewerName) {
    try {
        connect(viewerName);
        return;
    } catch (const sys::Exception& error) {
        // A viewer that left with its adapter before it could be paired is an unplug's race.
        VX_LOG(viewerLeft_ ? sys::Logger::Debug : sys::Logger::Error)
            << "pairing " << viewerName << " failed: " << sys::describeCurrentException();
        publishFailure(error);
    } catch (...) {
        // Not one of the core's own failures: it is answered all the same, so that one broken
        // neighbour never ends the pairing of the others.
        const std::string description = sys::describeCurrentException();
        VX_LOG(sys::Logger::Error) << "pairing " << viewerName << " failed: " << description;
        // Event::error holds a sys::Exception, so a foreign failure is wrapped in one that carries
        // its description.
        publishFailure(sys::InternalError(description, 0));
    }
}

void ConnectionManagerImpl::connect(const std::string& viewerName) {
    // Cleared for each attempt; otherwise a viewer that left earlier would lower the log level of
    // the next viewer's real failure.
    viewerLeft_ = false;
    if (viewerName.empty())
        VX_ASSERT_FAILED("!viewerName.empty()");
    // Names are the key of the list. This check keeps them unique, which lets disconnect stop at
    // the first match.
    const bool paired = std::any_of(connections_.begin(), connections_.end(),
                                    [&](const auto& c) { return c->name() == viewerName; });
    if (paired) {
        VX_LOG(sys::Logger::Debug) << viewerName << " is paired already";
        return;
    }
    // The pair's configurations go with it on every path.
    ConfigurationPair pair;
    if (store_ != nullptr)
        store_->loadConfiguration(viewerName, pair);
    else
        VX_LOG(sys::Logger::Error) << "no configuration store for " << viewerName;
    if (!pair.source) {
        VX_LOG(sys::Logger::Error) << "no source for " << viewerName;
        throw sys::MessageException(NoSource);
    }

    // The viewer before the source: a viewer that has left with its adapter since it was
    // announced is refused here, before a display is made that the host would be told of and
    // see withdrawn at once.
    std::shared_ptr<IConfigurableViewer> viewer;
    if (pair.viewer) {
        IViewerProvider* provider = viewerProvider_;
        IConfigurableViewer* acquired = provider->acquireViewer(*pair.viewer);
        // The deleter hands the viewer back to its provider, so each later exit returns it,
        // including the throw when no source is made. It uses the provider's pointer, so the
        // provider must outlive the pairing.
        if (acquired != nullptr)
            viewer.reset(acquired,
                         [provider](IConfigurableViewer* v) { provider->releaseViewer(v); });
        else
            viewerLeft_ = !isListed(viewerName);
    }
    if (!viewer) {
        if (viewerLeft_)
            VX_LOG(sys::Logger::Debug)
                << "no viewer for " << viewerName << ": the provider no longer lists it";
        else
            VX_LOG(sys::Logger::Error) << "no viewer for " << viewerName;
        throw sys::MessageException(NoViewer);
    }

    // Given back on the way out when no source is made.
    std::shared_ptr<IConfigurableSource> source;
    {
        ISourceProvider* provider = sourceProvider_;
        IConfigurableSource* acquired = provider->acquireSource(*pair.source);
        // Owned in the same way as the viewer: dropping the last reference releases the source to
        // its provider.
        if (acquired != nullptr)
            source.reset(acquired,
                         [provider](IConfigurableSource* s) { provider->releaseSource(s); });
    }
    if (!source) {
        VX_LOG(sys::Logger::Error) << "no source for " << viewerName;
        throw sys::MessageException(NoSource);
    }
    // Both are known to be set here, and publish relies on that when it asks the providers for
    // their handles. The pairing is added before publishing so that the list includes it.
    connections_.push_back(
        std::make_shared<SourceViewerConnection>(std::move(source), std::move(viewer), viewerName));
    VX_LOG(sys::Logger::Info) << "paired " << viewerName;
    publish();
}

// Asks the provider again instead of using the names connectAll read, as those may be out of date
// by now.
bool ConnectionManagerImpl::isListed(const std::string& viewerName) {
    const std::vector<std::string> names = viewerProvider_->availableViewers();
    return std::find(names.begin(), names.end(), viewerName) != names.end();
}

void ConnectionManagerImpl::disconnect(const std::string& viewerName) {
    if (viewerName.empty())
        VX_ASSERT_FAILED("!viewerName.empty()");
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                    [&](const auto& c) { return c->name() == viewerName; });
    // Can happen in normal use: a viewer whose pairing failed is in no list when its NotAvailable
    // event arrives. Nothing changed, so nothing is published.
    if (found == connections_.end()) {
        VX_LOG(sys::Logger::Warn) << "disconnect of " << viewerName << ", which is not paired";
        return;
    }
    connections_.erase(found);
    VX_LOG(sys::Logger::Info) << "unpaired " << viewerName;
    publish();
}

void ConnectionManagerImpl::disconnectAll() {
    while (!connections_.empty())
        connections_.pop_front();
    // Published even when nothing was paired, so handlers always receive an empty list after this
    // call.
    publish();
}

// The new store must be in place before connectAll, because connect loads from it. With viewers A
// and B both paired again, handlers see lists of zero, one and two pairings.
void ConnectionManagerImpl::reset(IConfigurationStore* store) {
    disconnectAll();
    store_ = store;
    connectAll();
}

void ConnectionManagerImpl::saveConnections() {
    if (store_ == nullptr) {
        VX_LOG(sys::Logger::Error) << "no configuration store to save the pairings to";
        return;
    }
    for (const auto& connection : connections_)
        connection->saveTo(store_);
}

void ConnectionManagerImpl::publishFailure(const sys::Exception& error) {
    Event event;
    event.kind = Event::ConnectFailed;
    // The caught exception ends with its catch block, while handlers may keep the event longer, so
    // the event gets its own copy.
    event.error = error.clone();
    eventSource().notify(event);
}

// Builds new association objects each time, so a handler that still holds an earlier event keeps
// the list as it was then. The handles come from the providers and identify the two ends without
// giving access to them.
void ConnectionManagerImpl::publish() {
    Event event;
    event.kind = Event::Associations;
    for (const auto& connection : connections_) {
        IConfigurableSource* source = connection->source().get();
        IConfigurableViewer* viewer = connection->viewer().get();
        event.associations.push_back(std::make_shared<const SourceViewerAssociation>(
            sourceProvider_->sourceHandle(source), viewerProvider_->viewerHandle(viewer),
            connection->name()));
    }
    eventSource().notify(event);
}

} // namespace vx::dez::connectionManager
