/*
 * Keeps a viewer joined to one source connection at a time; connection_ is filled only while the
 * viewer's half is joined, so it tells both methods whether there is anything to undo.
 */
#include "core/dez/Viewer.h"

namespace vx::dez {

namespace {

std::string sourceName(const SourceConnection* source) {
    return source != nullptr ? source->getFullName() : std::string("nothing");
}

} // namespace

void Viewer::connect(const std::shared_ptr<SourceConnection>& connection) {
    VX_LOG(sys::Logger::Debug) << "connecting to " << sourceName(connection.get());
    if (!connection) {
        disconnect();
        return;
    }
    ViewerConnection& half = *this;
    // The old source is let go before the new one is tried, so a refused replacement leaves the
    // viewer with no connection.
    if (connection_) {
        half.disconnect(connection_.get());
        connection_->disconnect(this);
        connection_.reset();
    }
    half.connect(connection.get());
    // Stored only after the viewer's half has joined: if that join throws, connection_ is still
    // empty.
    connection_ = connection;
    try {
        connection_->connect(this);
    } catch (...) {
        half.disconnect(connection_.get());
        connection_.reset();
        throw;
    }
}

void Viewer::disconnect() {
    if (!connection_)
        return;
    VX_LOG(sys::Logger::Debug) << "disconnecting from " << sourceName(connection_.get());
    ViewerConnection& half = *this;
    connection_->disconnect(this);
    half.disconnect(connection_.get());
    connection_.reset();
}

} // namespace vx::dez
