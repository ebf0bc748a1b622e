#pragma once
// A stream of UDP datagrams. Its waitable is raised while a datagram may be waiting. One thread
// at a time sends and receives; others may wait on the waitable.
//
// A stream with a host sends to that host only and takes datagrams from it only: a unicast host
// is connected, and a broadcast stream drops what comes from elsewhere, counting it (the
// answers to a broadcast are read with receiveFrom). A stream without a host is bound to the
// port on every address; it takes datagrams from any sender but adopts none as its peer, so that
// no datagram can redirect what the stream sends: it answers with sendTo.

#include "core/platform/net/NetAddress.h"
#include "core/platform/net/Socket.h"
#include "core/platform/net/SocketReadWaitable.h"
#include "core/platform/net/Stream.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace vx::sys {

class UDPBlockStream : public BlockStream, public Socket {
public:
    // Null host: bound to the port on all addresses. Throws SocketError (code 8) when the socket
    // cannot be made or the host resolved, SystemError (code 8) when it cannot be bound or
    // connected, InternalError when it cannot be set up for broadcast or events.
    static std::unique_ptr<UDPBlockStream> create(const char* host, std::uint16_t port,
                                                  bool broadcast, int sendBufferSize,
                                                  int receiveBufferSize);
    UDPBlockStream(const char* host, std::uint16_t port, bool broadcast, int sendBufferSize,
                   int receiveBufferSize);
    ~UDPBlockStream() override;

    void setTimeout(std::uint32_t milliseconds) override;
    IWaitable& getWaitable() override { return *readable_; }

    // Throws SocketError (code 7) on a failed send, InternalError on a partial one or when a
    // stream without a host has no peer to send to, or when the socket stays full for 5 s.
    int send(Block& block, std::uint32_t length) override;
    // A connected stream hands the system many datagrams in one call; fails as send does.
    void sendMany(Block* const* blocks, const std::uint32_t* lengths, std::size_t count) override;
    // The byte count, 0 when nothing came in time (the result is then 0 on time-out, or the
    // socket error 10035 with time-out 0, or 10054 when an earlier datagram was refused).
    int receive(Block& block, int& length) override;
    // The count, or 10035 when the socket could not take the datagram now.
    int sendTo(Block& block, std::uint32_t length, const NetAddress& address) override;
    // As receive, with -1 for length when nothing came; the sender is returned.
    int receiveFrom(Block& block, int& length, NetAddress*& address) override;
    void freeBlock(Block* block) override;
    Block* allocateBlock() override;

    bool isConnected() const { return connected_; }
    std::uint32_t getBlockSize() const { return blockSize_; }

private:
    // The tests' view of its state.
    friend struct UDPBlockStreamTestAccess;

    // After a send that failed: waits for room in a full send buffer until the deadline; throws
    // on any other failure or once the deadline has passed.
    void waitForRoom(std::chrono::steady_clock::time_point deadline);
    bool fromPeer(const os::net::SocketAddressIn& sender) const;

    os::net::SocketAddressIn peer_;
    bool hasPeer_ = false;
    bool broadcast_;
    bool connected_ = false;
    std::uint32_t blockSize_ = 0;
    std::unique_ptr<SocketReadWaitable> readable_;
    std::atomic<std::uint64_t> foreignDatagrams_{0};
};

} // namespace vx::sys
