#pragma once
// A TCP client stream driven by socket events: each stream has an event thread that turns the
// socket's events into TcpByteStreamEvents, which update the connection state, raise the
// stream's waitable and reach the stream's subscribers on that thread.

#include "core/platform/net/Stream.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::sys {

struct TcpByteStreamEvent {
    enum Kind : std::uint32_t { Read = 0, Write = 1, Connect = 2, Close = 3, Accept = 4 };
    std::uint32_t kind = Read;
    // The socket error reported with the event: a Connect event with an error is a connection
    // that could not be made.
    std::uint32_t error = 0;
};

enum TcpConnectionState : std::uint32_t {
    Connecting = 0,
    // The connection could not be made.
    Failed = 1,
    Connected = 2,
    // The connection was lost after it was made.
    Closed = 3,
};

class TcpByteStream : public ByteStream, public EventTemplate<TcpByteStreamEvent>::Source {
public:
    // A stream to host:port. Throws SocketError (code 8) when the socket cannot be made or the
    // host resolved, SystemError (code 8) when the connection cannot be started, or when a stream
    // wanted connected at once cannot connect within 5 s; InternalError when it cannot be set up.
    static std::unique_ptr<TcpByteStream> create(const std::string& host, std::uint16_t port,
                                                 bool connectedAtOnce);

    virtual TcpConnectionState getConnectionState() = 0;
    // Throw InternalError when the option cannot be set; 0 otherwise.
    virtual int setNoDelay(bool on) = 0;
    virtual int setKeepAlive(bool on) = 0;
    virtual int setLinger(std::uint16_t seconds) = 0;
};

} // namespace vx::sys
