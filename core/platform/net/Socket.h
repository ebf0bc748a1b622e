#pragma once
// The owner of one socket: closes it when released or given another.

#include "core/sys/logger/Logged.h"
#include "os/Socket.h"

namespace vx::sys {

class Socket : public virtual Logger::Logged {
public:
    Socket() = default;
    ~Socket() override { reset(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    os::net::Socket socket() const { return socket_; }
    // Where the handle is kept, for a reader that must see it replaced.
    const os::net::Socket* handleAddress() const { return &socket_; }
    bool isOpen() const { return socket_ != os::net::InvalidSocket; }
    // Closes the socket held before, if any.
    void reset(os::net::Socket socket = os::net::InvalidSocket);

private:
    os::net::Socket socket_ = os::net::InvalidSocket;
};

} // namespace vx::sys
