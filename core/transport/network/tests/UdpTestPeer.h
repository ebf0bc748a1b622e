#pragma once
// The test peer on a UDP socket of this machine, answering on a thread of its own: the far end
// for the asynchronous transport's tests and for the goodput benchmark. It may lose a share of
// the datagrams it receives and of those it sends, and, for soaks, also duplicate and reorder
// them and send garbage datagrams of its own.
#include "core/platform/net/UDPBlockStream.h"
#include "core/sys/threads/Thread.h"
#include "core/transport/network/tests/TestPeer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace vx::nazo::vx3::transport::test {

class UdpTestPeer : public sys::Thread {
public:
    // Shares of the datagrams, in each direction, that meet each fault; chosen by the seed.
    struct Faults {
        double loss = 0;
        double duplicate = 0;
        // Held back and delivered after the next one.
        double reorder = 0;
        // A datagram that no packet parses out of, sent to the host beside a reply.
        double garbage = 0;
        std::uint32_t seed = 7;
    };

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
    void setFaults(const Faults& faults);

protected:
    void run() override;

private:
    bool drop();
    bool chance(double share);
    void sendLocked(const Datagram& datagram);
    void sendNow(const Datagram& datagram);
    void deliverLocked(const std::uint8_t* data, std::size_t size);

    std::unique_ptr<sys::UDPBlockStream> stream_;
    std::uint16_t port_ = 0;
    std::mutex lock_;
    TestPeer peer_;
    std::unique_ptr<sys::NetAddress> host_;
    Faults faults_;
    std::mt19937 random_{7};
    std::vector<Datagram> heldToHost_;
    std::vector<Datagram> heldFromHost_;
    std::atomic<bool> stopping_{false};
    sys::Block* block_ = nullptr;
};

} // namespace vx::nazo::vx3::transport::test
