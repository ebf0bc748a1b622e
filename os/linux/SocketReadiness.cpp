// A socket's readability as a waitable: the wait polls the socket's own descriptor beside the
// descriptors of events, so that a datagram wakes its reader directly, not through the thread
// that raises the events bound with eventSelect.

#include "os/Socket.h"

#include "os/Error.h"
#include "os/linux/HandleTable.h"
#include "os/linux/SocketErrors.h"
#include "os/linux/WaitableObject.h"

#include <sys/socket.h>

namespace vx::os {

namespace linux_backend {
namespace {

// Not the socket's owner: the readiness ends before the socket is closed.
class SocketReadiness final : public WaitableObject {
public:
    explicit SocketReadiness(int descriptor) : descriptor_(descriptor) {}

    int pollDescriptor() const override { return descriptor_; }
    // Readable as long as anything waits: nothing to take, the next receive empties it.
    bool tryAcquire() override { return true; }

private:
    int descriptor_;
};

} // namespace
} // namespace linux_backend

namespace net {

Handle openReadReadiness(Socket socket) {
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
        linux_backend::failSocketCall();
        return nullptr;
    }
    if (!setNonBlocking(socket, true))
        return nullptr;
    return linux_backend::registerHandle(
        std::make_shared<linux_backend::SocketReadiness>(static_cast<int>(socket)));
}

bool resetReadReadiness(Handle readiness) {
    // Level-triggered: it is signalled exactly while something waits, so there is nothing to
    // reset.
    if (linux_backend::lookupHandleAs<linux_backend::SocketReadiness>(readiness))
        return true;
    setLastError(ErrorInvalidHandle);
    return false;
}

bool closeReadReadiness(Socket, Handle readiness) {
    return closeHandle(readiness);
}

} // namespace net
} // namespace vx::os
