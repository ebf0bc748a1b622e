#pragma once
// Turns the network events of one socket into TcpByteStreamEvents, on an event dispatcher
// thread of its own: whenever the socket signals its flag, the events that occurred are taken
// and raised in the order Connect, Close, Read, Write, Accept.

#include "core/platform/EventDispatcherThread.h"
#include "core/platform/net/TcpByteStream.h"
#include "core/sys/engines/AutoEventHandler.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/AutoFlag.h"
#include "os/Socket.h"

#include <cstdint>
#include <memory>

namespace vx::sys {

class TcpWinSocketEventSource : public EventTemplate<TcpByteStreamEvent>::Source,
                                public virtual Logger::Logged {
public:
    // The socket handle is read at every dispatch and outlives the source. Throws InternalError
    // "WSAEventSelect failed" when the socket cannot be bound to the flag.
    TcpWinSocketEventSource(const os::net::Socket* socket, std::uint32_t eventMask);
    // Unregisters the handler, then stops and joins the dispatcher thread.
    ~TcpWinSocketEventSource() override;

private:
    void dispatch();

    const os::net::Socket* socket_;
    AutoFlag flag_{false};
    EventDispatcherThread dispatcher_;
    std::unique_ptr<AutoEventHandler> registration_;
};

} // namespace vx::sys
