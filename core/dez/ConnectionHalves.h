#pragma once
// The two halves of a source/viewer connection, as the viewer base uses them. The halves' own
// work (subscribing to each other's events under their locks) belongs to the source and viewer
// events of the framework; a viewer only joins and separates them, in a fixed order.

#include "core/sys/object/Identity.h"

#include <memory>

namespace vx::dez {

class SourceConnection;

// The viewer's half: subscribes to the source's events.
class ViewerConnection : public virtual sys::Identity {
public:
    ~ViewerConnection() override = default;
    // Refuses a null half and a second connection.
    virtual void connect(SourceConnection* source) = 0;
    virtual void disconnect(SourceConnection* source) = 0;
};

// The source's half: subscribes to the viewer's events.
class SourceConnection : public virtual sys::Identity {
public:
    ~SourceConnection() override = default;
    virtual void connect(ViewerConnection* viewer) = 0;
    virtual void disconnect(ViewerConnection* viewer) = 0;
};

} // namespace vx::dez
