#pragma once
// The network link under a manual clock without sockets: a bearer whose datagrams go to a test
// peer, and whose answers come back after a set latency. Either direction may lose datagrams,
// chosen by a seeded generator so that every run is the same.
#include "core/sys/threads/Flag.h"
#include "core/transport/network/TuBuffer.h"
#include "core/transport/network/tests/ManualClock.h"
#include "core/transport/network/tests/TestPeer.h"

#include <deque>
#include <memory>
#include <random>

namespace vx::nazo::vx3::transport::test {

class FakeLink;

// Belongs to the link; the transport under test holds it through a FakeBearerHandle.
class FakeBearer : public PacketBearer, private TuRecycler {
public:
    FakeBearer(FakeLink& link, std::int32_t tuSize);
    ~FakeBearer() override;

    TuHandle allocate() override;
    std::int32_t tuSize() const override { return tuSize_; }
    void send(TuBuffer& tu, std::uint32_t length) override;
    std::int32_t receive(TuBuffer& tu) override;
    sys::IWaitable& receiveWaitable() override { return waitable_; }

    // TUs handed out and not yet given back.
    std::int64_t outstandingTus() const { return outstanding_; }

private:
    // Waiting for a datagram moves the manual clock on to its arrival or the time-out.
    class Waitable : public sys::IWaitable {
    public:
        explicit Waitable(FakeLink& link) : link_(link) {}
        os::Handle getHandle() const override { return never_.getHandle(); }
        bool wait(std::uint32_t timeoutMicroseconds) override;

    private:
        FakeLink& link_;
        sys::Flag never_{false, true};
    };

    void releaseTu(TuBuffer* tu) override;

    FakeLink& link_;
    std::int32_t tuSize_;
    std::vector<std::unique_ptr<std::uint8_t[]>> storage_;
    std::deque<TuBuffer*> pool_;
    std::int64_t outstanding_ = 0;
    Waitable waitable_;
};

class FakeLink {
public:
    explicit FakeLink(std::int32_t tuSize = 1472, std::uint8_t extraLength = 0);

    // A bearer for the transport under test; the link keeps the real one.
    std::unique_ptr<PacketBearer> makeBearer();

    const ManualClock& clock() const { return clock_; }
    TestPeer& peer() { return peer_; }
    FakeBearer& bearer() { return bearer_; }

    // Both directions lose this share of datagrams.
    void setLoss(double share, std::uint32_t seed);
    std::int64_t latencyUs = 1000;
    // Datagrams the host sent, as sent (lost ones included).
    std::vector<Datagram> sent;
    std::uint32_t lost = 0;

    void hostSent(const std::uint8_t* data, std::size_t size);
    // Queues a datagram for the host, arriving after the latency.
    void toHost(Datagram datagram);
    // The next datagram that has arrived by now, if any.
    bool takeArrived(Datagram& datagram);
    // Microseconds until the next datagram arrives, -1 when none is on its way.
    std::int64_t nextArrival() const;

private:
    struct InFlight {
        std::int64_t due;
        Datagram datagram;
    };
    bool drop();

    ManualClock clock_;
    TestPeer peer_;
    FakeBearer bearer_;
    std::deque<InFlight> toHost_;
    double loss_ = 0;
    std::mt19937 random_{1};
};

} // namespace vx::nazo::vx3::transport::test
