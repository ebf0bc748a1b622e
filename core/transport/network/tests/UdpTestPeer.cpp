/*
 * Puts the in-memory peer behind a UDP socket and spoils its traffic on purpose. A thread of its
 * own reads datagrams, passes them to the peer and sends the replies back to whoever spoke last.
 * Faults are drawn separately for each direction from one seeded generator. The peer, the host
 * address, the fault settings, the generator and the held datagrams are shared with the test's
 * threads and guarded by one mutex, which callers of the Locked methods must already hold.
 */
#include "core/transport/network/tests/UdpTestPeer.h"

#include "core/platform/net/NetAddress.h"
#include "os/Socket.h"

#include <cstring>

namespace vx::nazo::vx3::transport::test {

// The thread starts last because run() uses the stream and the receive block at once. The port
// stays 0 if the local address cannot be read.
UdpTestPeer::UdpTestPeer(double loss, std::uint8_t extraLength)
    : Logged("UdpTestPeer"), Thread("UdpTestPeer"),
      stream_(sys::UDPBlockStream::create(nullptr, 0, false, 1 << 20, 1 << 22)),
      peer_(extraLength) {
    faults_.loss = loss;
    peer_.keepPayload = false;
    stream_->setTimeout(0);
    os::net::SocketAddressIn local;
    if (os::net::localAddress(stream_->socket(), local))
        port_ = os::net::networkToHost16(local.port);
    block_ = stream_->allocateBlock();
    start();
}

UdpTestPeer::~UdpTestPeer() {
    stopping_ = true;
    // The thread must have ended before the block is freed, since it receives into it.
    join(sys::WaitForever);
    stream_->freeBlock(block_);
}

std::string UdpTestPeer::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

bool UdpTestPeer::chance(double share) {
    // A share of 0 draws no number, so faults that are switched off do not shift the random
    // sequence of the others.
    return share > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < share;
}

bool UdpTestPeer::drop() {
    return chance(faults_.loss);
}

void UdpTestPeer::setFaults(const Faults& faults) {
    // The seed is applied together with the shares, under the lock, so the thread cannot draw
    // between the two.
    std::lock_guard guard(lock_);
    faults_ = faults;
    random_.seed(faults.seed);
}

// Needs a known host_; sendLocked has checked it.
void UdpTestPeer::sendNow(const Datagram& datagram) {
    sys::Block block;
    block.bytes = datagram;
    stream_->sendTo(block, static_cast<std::uint32_t>(datagram.size()), *host_);
}

void UdpTestPeer::sendLocked(const Datagram& datagram) {
    if (!host_ || drop())
        return;
    if (chance(faults_.garbage)) {
        // Its length field claims more than the datagram holds, so nothing of it is taken.
        Datagram garbage(1 + random_() % 200);
        for (std::uint8_t& byte : garbage)
            byte = static_cast<std::uint8_t>(random_());
        if (garbage.size() >= 4) {
            garbage[2] = 0xFF;
            garbage[3] = 0xFF;
        }
        sendNow(garbage);
    }
    // A held datagram leaves after the next one that is neither dropped nor held itself. Until
    // such a datagram comes, it stays here.
    if (chance(faults_.reorder)) {
        heldToHost_.push_back(datagram);
        return;
    }
    sendNow(datagram);
    if (chance(faults_.duplicate))
        sendNow(datagram);
    for (const Datagram& held : heldToHost_)
        sendNow(held);
    heldToHost_.clear();
}

void UdpTestPeer::deliverLocked(const std::uint8_t* data, std::size_t size) {
    std::vector<Datagram> replies;
    peer_.receive(data, size, replies);
    for (const Datagram& reply : replies)
        sendLocked(reply);
}

void UdpTestPeer::sendToHost(const std::vector<Datagram>& datagrams) {
    std::lock_guard guard(lock_);
    for (const Datagram& datagram : datagrams)
        sendLocked(datagram);
}

std::uint64_t UdpTestPeer::payloadDelivered(std::uint8_t streamId) {
    std::lock_guard guard(lock_);
    // The lookup adds a zero entry for a stream that has had no data, so even this read changes
    // the map and needs the lock.
    return peer_.deliveredBytes[streamId];
}

void UdpTestPeer::run() {
    while (!stopping_) {
        // On the socket itself: a wake-up more on every answer, through a thread that raised an
        // event for it, lengthened the link's round trip under load.
        os::net::waitSocket(stream_->socket(), false, 20);
        for (;;) {
            int length = -1;
            sys::NetAddress* from = nullptr;
            // Taken anew for each datagram, and not during the wait above, so test threads can get
            // in between.
            std::lock_guard guard(lock_);
            stream_->receiveFrom(*block_, length, from);
            if (length <= 0) {
                delete from;
                break;
            }
            // Takes ownership of the address. This happens before the drop, so even a datagram
            // that counts as lost tells the peer where the host is.
            host_.reset(from);
            if (drop())
                continue;
            // Taken from the receive buffer itself: a copy per datagram was a cost of the peer's
            // that a goodput run counted against the link.
            const std::uint8_t* received = block_->bytes.data();
            const auto size = static_cast<std::size_t>(length);
            if (chance(faults_.reorder)) {
                heldFromHost_.emplace_back(received, received + size);
                continue;
            }
            deliverLocked(received, size);
            if (chance(faults_.duplicate))
                deliverLocked(received, size);
            std::vector<Datagram> held;
            // Emptied before delivery, so the held datagrams are handed on once, after the newer
            // one.
            held.swap(heldFromHost_);
            for (const Datagram& late : held)
                deliverLocked(late.data(), late.size());
        }
    }
}

} // namespace vx::nazo::vx3::transport::test
