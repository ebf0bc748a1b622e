/*
 * Keeps a source and a viewer joined for as long as the object lives. The constructor checks both,
 * finds the source's connection part and hands it to the viewer, whose connect does the joining.
 * The destructor separates them through the viewer as well, and saveTo gathers both configurations
 * into one pair.
 */
#include "core/dez/connection/SourceViewerConnection.h"

#include "core/dez/connection/SourceConnection.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"

namespace vx::dez {

namespace sourceViewerConnection {

[[noreturn]] void refuse(std::uint32_t code) {
    throw sys::MessageException(code);
}

} // namespace sourceViewerConnection

SourceViewerConnection::SourceViewerConnection(std::shared_ptr<IConfigurableSource> source,
                                               std::shared_ptr<IConfigurableViewer> viewer,
                                               const std::string& name)
    : sys::Identity("SourceViewerConnection", name, nullptr), sys::Logger::Logged(
                                                                  "SourceViewerConnection", name),
      source_(std::move(source)), viewer_(std::move(viewer)), name_(name) {
    // A throw from one of these checks leaves the destructor unrun, so disconnect is not called
    // for a pairing that was never joined.
    if (!source_) {
        VX_ASSERT_FAILED("source");
        sourceViewerConnection::refuse(NoSource);
    }
    if (!viewer_) {
        VX_ASSERT_FAILED("viewer");
        sourceViewerConnection::refuse(NoViewer);
    }
    IViewer* viewerPart = viewer_->asViewer();
    if (viewerPart == nullptr) {
        VX_ASSERT_FAILED("viewer->asViewer()");
        sourceViewerConnection::refuse(NoViewer);
    }
    ISource* sourcePart = source_->asSource();
    // A source without an ISource part and one without a connection both end as NoSource.
    SourceConnection* connection = sourcePart != nullptr ? sourcePart->sourceConnection() : nullptr;
    if (connection == nullptr) {
        VX_ASSERT_FAILED("source->asSource()->sourceConnection()");
        sourceViewerConnection::refuse(NoSource);
    }
    // The connection is part of the source: it shares the source's ownership.
    viewerPart->connect(std::shared_ptr<SourceConnection>(source_, connection));
}

SourceViewerConnection::~SourceViewerConnection() {
    VX_LOG(sys::Logger::Verbose) << "separating the source from the viewer";
    // Comes before the resets, because it needs viewer_ and both ends should still be held while
    // they separate.
    viewer_->asViewer()->disconnect();
    name_.clear();
    viewer_.reset();
    source_.reset();
}

void SourceViewerConnection::saveTo(IConfigurationStore* store) {
    if (store == nullptr) {
        VX_ASSERT_FAILED("store != nullptr");
        return;
    }
    VX_LOG(sys::Logger::Debug) << "saving the pairing";
    // The pair owns the two copies and frees them on return, so the store must take what it needs
    // during the call.
    ConfigurationPair pair;
    pair.viewer = viewer_->configuration();
    pair.source = source_->configuration();
    store->saveConfiguration(pair);
}

} // namespace vx::dez
