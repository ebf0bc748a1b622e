#pragma once
// The serving side of a UDP test peer on 127.0.0.1: its stream on a free port and the thread that
// hands every datagram to the peer's answer until the peer is destroyed.

#include "core/legacy/tests/network/FreeUdpPort.h"
#include "core/platform/net/NetAddress.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace vx::nazo::test {

class UdpPeerThread {
public:
    // The peer's answer to one datagram of `length` bytes (0 for an empty one) in `in`, from
    // `from`; `out` is the peer's block for the replies it sends through `stream`. Runs on the
    // peer's thread.
    using Answer = std::function<void(sys::UDPBlockStream& stream, const sys::Block& in, int length,
                                      const sys::NetAddress& from, sys::Block& out)>;

    // Opens the stream as openUdpOnFreePort(first, step, owner) does and starts serving.
    UdpPeerThread(std::uint16_t first, int step, const char* owner, Answer answer);
    // Stops serving within the stream's 20 ms receive time-out.
    ~UdpPeerThread();
    UdpPeerThread(const UdpPeerThread&) = delete;
    UdpPeerThread& operator=(const UdpPeerThread&) = delete;

    std::uint16_t port() const { return opened_.port; }

private:
    void serve();

    UdpOnFreePort opened_;
    Answer answer_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace vx::nazo::test
