#pragma once
// A socket's readability as something a thread waits on, alone or in a WaitableSet: signalled
// while a datagram, data or an error may wait to be read. The thread that waits sees the socket
// itself where the platform allows, with no thread between that raises a flag for it.
//
// Its reader calls beforeReceive() before each receive, which never blocks: the waitable may
// stay signalled after the data has been taken until then.

#include "core/sys/logger/Logged.h"
#include "core/sys/threads/IWaitable.h"
#include "os/Socket.h"

namespace vx::sys {

class SocketReadWaitable : public IWaitable {
public:
    // The socket and the log outlive this. Makes the socket non-blocking. Throws InternalError
    // when the readiness cannot be had.
    SocketReadWaitable(os::net::Socket socket, const Logger::Logged& log);
    ~SocketReadWaitable() override;
    SocketReadWaitable(const SocketReadWaitable&) = delete;
    SocketReadWaitable& operator=(const SocketReadWaitable&) = delete;

    os::Handle getHandle() const override { return readiness_; }
    bool wait(std::uint32_t timeoutMicroseconds) override;
    // Throws SystemError (code 10) with the platform's error when it cannot be reset.
    void beforeReceive();

private:
    os::net::Socket socket_;
    const Logger::Logged& log_;
    os::Handle readiness_;
};

} // namespace vx::sys
