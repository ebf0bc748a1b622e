#pragma once
// The test peer on a UDP socket of this machine, answering on a thread of its own: the far end
// for the asynchronous transport's tests and for the goodput benchmark. It may lose a share of
// the datagrams it receives and of those it sends.
#include "core/platform/net/UDPBlockStream.h"
#include "core/sys/threads/Thread.h"
#include "core/transport/network/tests/TestPeer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <random>

namespace vx::nazo::vx3::transport::test {

class UdpTestPeer : public sys::Thread {
public:
    // Bound to a free port of every interface, with a receive buffer that holds the whole window
    // of a link: the peer is to be measured by its answers, not by what its socket drops.
    explicit UdpTestPeer(double loss = 0, std::uint8_t extraLength = 0);
    ~UdpTestPeer() override;

    std::uint16_t port() const { return port_; }
    // "127.0.0.1:<port>".
    std::string address() const;
    // Runs with the peer's state locked.
    template <class F> auto withPeer(F f) {
        std::lock_guard guard(lock_);
        return f(peer_);
    }
    // Sends datagrams to the host that spoke last.
    void sendToHost(const std::vector<Datagram>& datagrams);
    std::uint64_t payloadDelivered(std::uint8_t streamId);

protected:
    void run() override;

private:
    bool drop();
    void sendLocked(const Datagram& datagram);

    std::unique_ptr<sys::UDPBlockStream> stream_;
    std::uint16_t port_ = 0;
    std::mutex lock_;
    TestPeer peer_;
    std::unique_ptr<sys::NetAddress> host_;
    double loss_;
    std::mt19937 random_{7};
    std::atomic<bool> stopping_{false};
    sys::Block* block_ = nullptr;
};

} // namespace vx::nazo::vx3::transport::test
