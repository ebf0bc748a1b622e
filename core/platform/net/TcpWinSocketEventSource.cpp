/*
 * Binds a socket's network events to a flag and has a dispatcher thread call dispatch() whenever
 * that flag is signalled. Each call collects what has occurred since the last one and passes it to
 * the subscribers as separate events.
 */
#include "core/platform/net/TcpWinSocketEventSource.h"

#include "core/sys/errors/Exceptions.h"
#include "os/Error.h"

namespace vx::sys {

TcpWinSocketEventSource::TcpWinSocketEventSource(const os::net::Socket* socket,
                                                 std::uint32_t eventMask)
    : Logger::Logged("TcpWinSocketEventSource"), socket_(socket) {
    if (!os::net::eventSelect(*socket_, flag_.getHandle(), eventMask))
        throw InternalError("WSAEventSelect failed", os::lastSocketError());
    registration_ = std::make_unique<AutoEventHandler>(
        &dispatcher_, [this] { dispatch(); }, &flag_);
}

TcpWinSocketEventSource::~TcpWinSocketEventSource() {
    registration_.reset();
}

void TcpWinSocketEventSource::dispatch() {
    os::net::NetworkEvents events;
    // Taking the events also clears the socket's record of them and resets the flag, so the next
    // signal stands for something new.
    if (!os::net::enumNetworkEvents(*socket_, flag_.getHandle(), events)) {
        VX_LOG(Logger::Error) << "network events not read, error " << os::lastSocketError();
        return;
    }
    struct Order {
        std::uint32_t bit;
        int bitNumber;
        std::uint32_t kind;
    };
    // The bit tests whether an event occurred, while the bit number is the index of its error.
    static constexpr Order order[] = {
        {os::net::FdConnect, os::net::FdConnectBit, TcpByteStreamEvent::Connect},
        {os::net::FdClose, os::net::FdCloseBit, TcpByteStreamEvent::Close},
        {os::net::FdRead, os::net::FdReadBit, TcpByteStreamEvent::Read},
        {os::net::FdWrite, os::net::FdWriteBit, TcpByteStreamEvent::Write},
        {os::net::FdAccept, 3, TcpByteStreamEvent::Accept},
    };
    for (const Order& entry : order) {
        // One signal may carry several events: with Connect and Write both set, subscribers get
        // Connect first, then Write, each with its own error.
        if ((events.occurred & entry.bit) != 0)
            notify(TcpByteStreamEvent{entry.kind, events.errors[entry.bitNumber]});
    }
}

} // namespace vx::sys
