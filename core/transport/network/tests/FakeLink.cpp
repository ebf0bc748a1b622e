/*
 * Carries datagrams between a transport under test and a TestPeer, on one thread and in manual
 * time. What the host sends reaches the peer within the same call, and the peer's replies are
 * queued with the time they are due. The clock moves when the transport waits on the bearer, and
 * receive() then takes what has become due. Loss is drawn separately for each datagram in each
 * direction.
 */
#include "core/transport/network/tests/FakeLink.h"

#include <algorithm>
#include <cstring>

namespace vx::nazo::vx3::transport::test {
namespace {

// What the transport owns: forwards to the link's bearer, which outlives it.
class FakeBearerHandle : public PacketBearer {
public:
    explicit FakeBearerHandle(FakeBearer& bearer) : bearer_(bearer) {}
    TuHandle allocate() override { return bearer_.allocate(); }
    std::int32_t tuSize() const override { return bearer_.tuSize(); }
    void send(TuBuffer& tu, std::uint32_t length) override { bearer_.send(tu, length); }
    std::int32_t receive(TuBuffer& tu) override { return bearer_.receive(tu); }
    sys::IWaitable& receiveWaitable() override { return bearer_.receiveWaitable(); }

private:
    FakeBearer& bearer_;
};

} // namespace

FakeBearer::FakeBearer(FakeLink& link, std::int32_t tuSize)
    : link_(link), tuSize_(tuSize), waitable_(link) {}

FakeBearer::~FakeBearer() {
    // Only TUs that were given back are in the pool, so handles must be released before the link
    // ends.
    for (TuBuffer* tu : pool_)
        delete tu;
}

TuHandle FakeBearer::allocate() {
    outstanding_ += 1;
    if (!pool_.empty()) {
        TuBuffer* tu = pool_.front();
        pool_.pop_front();
        return TuHandle(tu, TuDeleter{this});
    }
    // The TuBuffer just points at these bytes. They stay in storage_ for the bearer's whole life,
    // and growth of the vector moves the pointers but not the arrays.
    storage_.push_back(std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(tuSize_)));
    return TuHandle(new TuBuffer(storage_.back().get(), static_cast<std::uint64_t>(tuSize_)),
                    TuDeleter{this});
}

void FakeBearer::releaseTu(TuBuffer* tu) {
    outstanding_ -= 1;
    pool_.push_back(tu);
}

void FakeBearer::send(TuBuffer& tu, std::uint32_t length) {
    link_.hostSent(tu.data(), length);
}

std::int32_t FakeBearer::receive(TuBuffer& tu) {
    Datagram datagram;
    if (!link_.takeArrived(datagram))
        return 0;
    // A datagram longer than the TU is cut to fit, and the rest is gone.
    const std::size_t n = std::min<std::size_t>(datagram.size(), tu.size());
    // An empty datagram may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (n != 0)
        std::memcpy(tu.data(), datagram.data(), n);
    return static_cast<std::int32_t>(n);
}

bool FakeBearer::Waitable::wait(std::uint32_t timeoutMicroseconds) {
    // 0 means a datagram is already due, and -1 that none is on its way. With one due in 1000
    // microseconds, a wait of 400 moves the clock by 400 and returns false. A second wait of 700
    // moves it by the remaining 600 and returns true.
    const std::int64_t arrival = link_.nextArrival();
    if (arrival == 0)
        return true;
    if (arrival > 0 && arrival <= static_cast<std::int64_t>(timeoutMicroseconds)) {
        link_.clock().advance(arrival);
        return true;
    }
    link_.clock().advance(timeoutMicroseconds);
    return false;
}

FakeLink::FakeLink(std::int32_t tuSize, std::uint8_t extraLength)
    : peer_(extraLength), bearer_(*this, tuSize) {}

std::unique_ptr<PacketBearer> FakeLink::makeBearer() {
    return std::make_unique<FakeBearerHandle>(bearer_);
}

void FakeLink::setLoss(double share, std::uint32_t seed) {
    loss_ = share;
    random_.seed(seed);
}

bool FakeLink::drop() {
    // Without loss no random number is drawn, so the generator keeps its state.
    if (loss_ <= 0)
        return false;
    // The draw is at least 0 and below 1, so a share of 1 loses every datagram.
    if (std::uniform_real_distribution<double>(0, 1)(random_) >= loss_)
        return false;
    lost += 1;
    return true;
}

void FakeLink::hostSent(const std::uint8_t* data, std::size_t size) {
    sent.emplace_back(data, data + size);
    if (drop())
        return;
    std::vector<Datagram> replies;
    peer_.receive(data, size, replies);
    // Each reply is drawn for on its own, so part of an answer can be lost.
    for (Datagram& reply : replies)
        toHost(std::move(reply));
}

void FakeLink::toHost(Datagram datagram) {
    if (drop())
        return;
    // The latency is read when the datagram is queued. Changing latencyUs later leaves those under
    // way as they are.
    toHost_.push_back(InFlight{clock_.now() + latencyUs, std::move(datagram)});
}

bool FakeLink::takeArrived(Datagram& datagram) {
    // Only the front is looked at, so datagrams arrive in the order they were queued. One queued
    // after the latency was lowered still waits for those ahead of it.
    if (toHost_.empty() || toHost_.front().due > clock_.now())
        return false;
    datagram = std::move(toHost_.front().datagram);
    toHost_.pop_front();
    return true;
}

std::int64_t FakeLink::nextArrival() const {
    if (toHost_.empty())
        return -1;
    return std::max<std::int64_t>(0, toHost_.front().due - clock_.now());
}

} // namespace vx::nazo::vx3::transport::test
