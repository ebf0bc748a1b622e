#include "core/transport/network/tests/UdpTestPeer.h"

#include "core/platform/net/NetAddress.h"
#include "os/Socket.h"

#include <cstring>

namespace vx::nazo::vx3::transport::test {

UdpTestPeer::UdpTestPeer(double loss, std::uint8_t extraLength)
    : Logged("UdpTestPeer"), Thread("UdpTestPeer"),
      stream_(sys::UDPBlockStream::create(nullptr, 0, false, 1 << 20, 1 << 22)), peer_(extraLength),
      loss_(loss) {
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
    join(sys::WaitForever);
    stream_->freeBlock(block_);
}

std::string UdpTestPeer::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

bool UdpTestPeer::drop() {
    return loss_ > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < loss_;
}

void UdpTestPeer::sendLocked(const Datagram& datagram) {
    if (!host_ || drop())
        return;
    sys::Block block;
    block.bytes = datagram;
    stream_->sendTo(block, static_cast<std::uint32_t>(datagram.size()), *host_);
}

void UdpTestPeer::sendToHost(const std::vector<Datagram>& datagrams) {
    std::lock_guard guard(lock_);
    for (const Datagram& datagram : datagrams)
        sendLocked(datagram);
}

std::uint64_t UdpTestPeer::payloadDelivered(std::uint8_t streamId) {
    std::lock_guard guard(lock_);
    return peer_.deliveredBytes[streamId];
}

void UdpTestPeer::run() {
    while (!stopping_) {
        stream_->getWaitable().wait(20000);
        for (;;) {
            int length = -1;
            sys::NetAddress* from = nullptr;
            std::lock_guard guard(lock_);
            stream_->receiveFrom(*block_, length, from);
            if (length <= 0) {
                delete from;
                break;
            }
            host_.reset(from);
            if (drop())
                continue;
            std::vector<Datagram> replies;
            peer_.receive(block_->bytes.data(), static_cast<std::size_t>(length), replies);
            for (const Datagram& reply : replies)
                sendLocked(reply);
        }
    }
}

} // namespace vx::nazo::vx3::transport::test
