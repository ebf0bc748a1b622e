/*
 * Opens the event channel and empties it on a thread of its own until the owner destroys the
 * object or the tablet closes the connection. Atoms are counted, and those of a type other than 1
 * are logged; their content goes no further.
 */
#include "core/legacy/network/TcpEventConn.h"

#include "core/legacy/network/TabletStreams.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/threads/WaitableSet.h"

#include <array>

namespace vx::nazo {

TcpEventConn::TcpEventConn(const std::string& host, std::uint16_t port)
    : Logged("TcpEventConn", host), stream_(tablet::openAtoms(host, port)) {
    // Must precede start(): the thread's inner loop relies on a read that returns at once when no
    // atom is there, since a blocked read would not notice stop_.
    stream_->setTimeout(0);
    start();
}

TcpEventConn::~TcpEventConn() {
    // The flag is cleared before the signal because the woken thread decides by the flag. The
    // stream is released only after the join, as the thread reads from it until then.
    running_ = false;
    try {
        stop_.raise();
    } catch (const sys::Exception& e) {
        VX_LOG(sys::Logger::Error) << "stop not signalled: " << sys::toNarrow(e.message());
    }
    join(sys::WaitForever);
    stream_.reset();
}

void TcpEventConn::run() {
    sys::WaitableSet waitables;
    waitables.add(stop_);
    waitables.add(stream_->getWaitable());
    std::array<std::uint8_t, MessageBuffer> message{};
    try {
        for (;;) {
            waitables.waitForAny(sys::WaitForever);
            if (!running_)
                return;
            for (;;) {
                const int got = stream_->read(message.data(), message.size());
                if (got == sys::AtomStream::NoAtomYet)
                    break;
                taken_.fetch_add(1);
                // For an empty atom, message[0] would still hold a byte of an earlier one, so the
                // length is tested first.
                if (got > 0 && message[0] != 1)
                    VX_LOG(sys::Logger::Warn) << "tablet event of type " << int{message[0]};
            }
            const sys::TcpConnectionState state = stream_->getConnectionState();
            if (state == sys::Closed || state == sys::Failed) {
                VX_LOG(sys::Logger::Info) << "event channel closed by the tablet";
                return;
            }
        }
    } catch (const sys::Exception& e) {
        VX_LOG(sys::Logger::Info) << "event channel ended: " << sys::toNarrow(e.message());
    }
}

} // namespace vx::nazo
