/*
 * Replaces the held socket; a failed close is logged, never thrown, since the destructor comes
 * through here.
 */
#include "core/platform/net/Socket.h"

#include "os/Error.h"

namespace vx::sys {

void Socket::reset(os::net::Socket socket) {
    // Handing in the handle already held leaves it open.
    if (socket_ != os::net::InvalidSocket && socket_ != socket && !os::net::closeSocket(socket_))
        VX_LOG(Logger::Warn) << "closing a socket failed, error " << os::lastSocketError();
    socket_ = socket;
}

} // namespace vx::sys
