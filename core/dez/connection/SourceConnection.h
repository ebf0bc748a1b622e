#pragma once
// The source's half of a source/viewer connection. It admits one viewer connection at a time,
// asks a newly joined viewer for its capabilities, tells a leaving one that there is no canvas
// any more, and turns the viewer's events into the five requests that the concrete source
// implements. Events run synchronously on the thread that fires them; the send operations hold
// only the event source's lock.

#include "core/dez/ViewerCapabilities.h"
#include "core/dez/events/SourceEvent.h"
#include "core/dez/events/ViewerEvent.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <cstdint>
#include <memory>

namespace vx::dez {

class ViewerConnection;

class SourceConnection : public virtual sys::Logger::Logged,
                         public sys::EventTemplate<SourceEvent>::Source,
                         public sys::EventTemplate<ViewerEvent>::Handler {
public:
    static constexpr std::uint32_t AlreadyJoined = 0x40000001;

    // Destroying a joined connection is reported as an assertion failure; its subscription to
    // the viewer is dropped all the same.
    ~SourceConnection() override;

    // Throws MessageException AlreadyJoined while another viewer is joined; a null viewer is an
    // assertion failure.
    virtual void connect(ViewerConnection* viewer);
    // Separates from that viewer; a viewer that is not the joined one is refused with an ERROR
    // line and changes nothing.
    virtual void disconnect(ViewerConnection* viewer);

    virtual void notifyViewerCapabilities(std::shared_ptr<IViewerCapabilities> capabilities) = 0;
    virtual void requestMode(std::shared_ptr<IViewerCapabilities> capabilities) = 0;
    virtual void requestCanvas() = 0;
    virtual void requestState() = 0;
    virtual void requestRotation(sys::geometry::Rotation rotation) = 0;

    virtual void sendRequestViewerCapabilities();
    virtual void sendNotifyMode(const sys::DisplayMode& mode, const SourcePoint& position);
    virtual void sendNotifyCanvas(std::shared_ptr<IViewerCanvas> canvas);
    virtual void sendNotifyState(const State& state);
    virtual void sendNotifyRotation(sys::geometry::Rotation rotation, std::int32_t detail);

    // A viewer's event: dispatched to the request of its kind; other kinds are ignored.
    void handle(const sys::EventTemplate<ViewerEvent>::Source* source,
                const ViewerEvent& event) override;

protected:
    SourceConnection() = default;

private:
    // The tests' view of whether the connection is joined.
    friend struct ConnectionTestAccess;

    void fire(const SourceEvent& event);

    mutable sys::CriticalSection lock_;
    ViewerConnection* joined_ = nullptr;
};

} // namespace vx::dez
