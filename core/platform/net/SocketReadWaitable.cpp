/*
 * Wraps the platform's read readiness of a socket in a handle that threads can wait on. The
 * constructor opens it, the reader resets it before each receive, and the destructor ends it.
 */
#include "core/platform/net/SocketReadWaitable.h"

#include "core/sys/errors/Exceptions.h"
#include "os/Error.h"
#include "os/Wait.h"

namespace vx::sys {

SocketReadWaitable::SocketReadWaitable(os::net::Socket socket, const Logger::Logged& log)
    : socket_(socket), log_(log), readiness_(os::net::openReadReadiness(socket)) {
    if (readiness_ == nullptr)
        throw InternalError("the socket's readiness cannot be waited on", os::lastSocketError());
}

SocketReadWaitable::~SocketReadWaitable() {
    // A failure is only logged, because an exception leaving a destructor would end the program.
    if (!os::net::closeReadReadiness(socket_, readiness_))
        VX_LOG_AT(log_, Logger::Warn)
            << "ending a socket's readiness failed: " << describeSystemError(os::lastSocketError());
}

bool SocketReadWaitable::wait(std::uint32_t timeoutMicroseconds) {
    // A wait that times out and one that fails both answer false.
    return os::waitForSingleObject(readiness_, waitMilliseconds(timeoutMicroseconds)) ==
           os::WaitObject0;
}

void SocketReadWaitable::beforeReceive() {
    // Resetting before the receive matters: done afterwards, it could wipe the signal of data that
    // arrived in between.
    if (!os::net::resetReadReadiness(readiness_))
        throw SystemError(PlatformCallFailed, os::lastSocketError());
}

} // namespace vx::sys
