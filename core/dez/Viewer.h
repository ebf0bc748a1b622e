#pragma once
// The base of every viewer: remembers the source connection it is attached to and joins or
// separates the two halves in a fixed order. The handling of the source's events stays with the
// concrete viewer. Callers serialise connect and disconnect of one viewer; the halves lock
// themselves.

#include "core/dez/IViewer.h"
#include "core/dez/connection/SourceConnection.h"
#include "core/dez/connection/ViewerConnection.h"
#include "core/sys/logger/Logged.h"

#include <memory>

namespace vx::dez {

class Viewer : public IViewer, public ViewerConnection, public virtual sys::Logger::Logged {
public:
    // On connect the viewer's half joins first; a replacing connect lets the viewer's half leave
    // the old source first; on disconnect the source lets go first. When the source's half
    // refuses the join (it has a viewer already), the viewer's half leaves again, the connection
    // is dropped and the exception reaches the caller.
    void connect(const std::shared_ptr<SourceConnection>& connection) override;
    void disconnect() override;
    // The connection half's own operations stay reachable beside the pairing ones.
    using ViewerConnection::connect;
    using ViewerConnection::disconnect;

    const std::shared_ptr<SourceConnection>& connection() const { return connection_; }

protected:
    Viewer() = default;
    ~Viewer() override = default;

private:
    std::shared_ptr<SourceConnection> connection_;
};

} // namespace vx::dez
