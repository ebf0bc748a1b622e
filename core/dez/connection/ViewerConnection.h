#pragma once
// The viewer's half of a source/viewer connection: it fires the viewer's events to the joined
// source connection and hands the source's events to the concrete viewer (handle). The lock
// guards the join, so that connect and disconnect from different threads cannot interleave.

#include "core/dez/ViewerCapabilities.h"
#include "core/dez/events/SourceEvent.h"
#include "core/dez/events/ViewerEvent.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <cstdint>
#include <memory>

namespace vx::dez {

class SourceConnection;

class ViewerConnection : public virtual sys::Logger::Logged,
                         public sys::EventTemplate<ViewerEvent>::Source,
                         public sys::EventTemplate<SourceEvent>::Handler {
public:
    static constexpr std::uint32_t AlreadyJoined = 0x40000002;

    // Destroying a joined connection is reported as an assertion failure; its subscription to
    // the source is dropped all the same.
    ~ViewerConnection() override;

    // Subscribes to the source's events. Throws MessageException AlreadyJoined while joined; a
    // null source is an assertion failure.
    virtual void connect(SourceConnection* source);
    // A source that is not the joined one is refused with an ERROR line and changes nothing.
    virtual void disconnect(SourceConnection* source);

    // Logs the event, then fires it to the joined source.
    void send(const ViewerEvent& event);
    void sendCapabilities(std::shared_ptr<IViewerCapabilities> capabilities);

protected:
    ViewerConnection() = default;

private:
    // The tests' view of whether the connection is joined.
    friend struct ConnectionTestAccess;

    mutable sys::CriticalSection lock_;
    SourceConnection* joined_ = nullptr;
};

} // namespace vx::dez
