#include "tools/nazosim/network/NetworkReceiver.h"

#include "core/sys/logger/Logged.h"
#include "os/Error.h"

namespace vx::nazosim {

namespace network_receiver {
// Room for the whole window of the host's link (512 blocks of up to three datagrams), so that a
// burst waits in the socket instead of being lost.
constexpr int SocketBuffer = 4 << 20;
// The heads' bytes waiting to be decoded before the link holds the host's blocks back: a few
// frames, as an adapter's buffers hold (the blocks held, up to the host's window, come on top).
constexpr std::size_t QueueLimit = 1 << 20;
// How long the serving thread waits for a datagram before it runs the link's timers.
constexpr std::uint32_t WaitMilliseconds = 5;

const sys::Logger::Logged& logger() {
    static const sys::Logger::Logged logged("NetworkReceiver");
    return logged;
}
} // namespace network_receiver

class NetworkReceiver::Consumer : public NetworkPeer::Consumer {
public:
    explicit Consumer(NetworkReceiver& receiver) : receiver_(receiver) {}
    bool deliver(std::uint8_t stream, const std::uint8_t* bytes, std::size_t size) override {
        if (stream != ManagementOut)
            return receiver_.queuePicture(stream, bytes, size);
        if (receiver_.streams_.management)
            receiver_.streams_.management(bytes, size);
        return true;
    }
    void hostReset() override {
        receiver_.dropQueue();
        if (receiver_.streams_.reset)
            receiver_.streams_.reset();
    }

private:
    NetworkReceiver& receiver_;
};

NetworkReceiver::NetworkReceiver(std::uint32_t address, std::uint16_t port, Streams streams)
    : streams_(std::move(streams)), address_(address) {
    using namespace network_receiver;
    if (os::net::startup() != 0) {
        fail("no sockets");
        return;
    }
    socket_ = os::net::openDatagramSocket();
    if (socket_ == os::net::InvalidSocket) {
        fail("no datagram socket");
        return;
    }
    // A smaller buffer than asked is no fault: the link resends what the socket lost.
    if (!os::net::setReceiveBufferSize(socket_, SocketBuffer))
        VX_LOG_AT(logger(), sys::Logger::Warn)
            << "the receive buffer stays at the system's size: error " << os::lastSocketError();
    os::net::SocketAddressIn bound;
    if (!os::net::bindSocket(socket_, os::net::makeAddress(address, port)) ||
        !os::net::localAddress(socket_, bound)) {
        fail("cannot bind " + os::net::addressText(os::net::hostToNetwork32(address)) + ":" +
             std::to_string(port));
        os::net::closeSocket(socket_);
        socket_ = os::net::InvalidSocket;
        return;
    }
    port_ = os::net::networkToHost16(bound.port);
    consumer_ = std::make_unique<Consumer>(*this);
    peer_ = std::make_unique<NetworkPeer>(*consumer_);
    server_ = std::thread([this] { serve(); });
    decoder_ = std::thread([this] { decode(); });
}

NetworkReceiver::~NetworkReceiver() {
    stopping_ = true;
    queueChanged_.notify_all();
    if (server_.joinable())
        server_.join();
    if (decoder_.joinable())
        decoder_.join();
    if (socket_ != os::net::InvalidSocket)
        os::net::closeSocket(socket_);
}

void NetworkReceiver::fail(const std::string& why) {
    failure_ = why + " (error " + std::to_string(os::lastSocketError()) + ")";
    VX_LOG_AT(network_receiver::logger(), sys::Logger::Error) << failure_;
}

std::string NetworkReceiver::text() const {
    return os::net::addressText(os::net::hostToNetwork32(address_)) + ":" + std::to_string(port_);
}

void NetworkReceiver::toHost(std::vector<std::uint8_t> message) {
    std::lock_guard guard(outboxLock_);
    outbox_.push_back(std::move(message));
}

NetworkPeer::Counters NetworkReceiver::counters() const {
    std::lock_guard guard(countersLock_);
    return counters_;
}

bool NetworkReceiver::waitHandedOver(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Blocks the link holds back reach the queue at its next turn.
    while (counters().holding) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::unique_lock guard(queueLock_);
    return queueChanged_.wait_until(guard, deadline,
                                    [this] { return stopping_ || (queue_.empty() && !decoding_); });
}

bool NetworkReceiver::queuePicture(std::uint8_t stream, const std::uint8_t* bytes,
                                   std::size_t size) {
    {
        std::lock_guard guard(queueLock_);
        if (!queue_.empty() && queuedBytes_ + size > network_receiver::QueueLimit)
            return false;
        queuedBytes_ += size;
        queue_.push_back({stream, std::vector<std::uint8_t>(bytes, bytes + size)});
    }
    queueChanged_.notify_all();
    return true;
}

void NetworkReceiver::dropQueue() {
    // The piece being decoded finishes first: the reset callback may rely on that.
    std::unique_lock guard(queueLock_);
    queue_.clear();
    queuedBytes_ = 0;
    queueChanged_.wait(guard, [this] { return !decoding_; });
}

void NetworkReceiver::decode() {
    std::unique_lock guard(queueLock_);
    while (!stopping_) {
        if (queue_.empty()) {
            queueChanged_.wait(guard);
            continue;
        }
        Piece piece = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= piece.bytes.size();
        decoding_ = true;
        guard.unlock();
        if (streams_.picture)
            streams_.picture(piece.stream, piece.bytes.data(), piece.bytes.size());
        guard.lock();
        decoding_ = false;
        queueChanged_.notify_all();
    }
}

void NetworkReceiver::sendReplies(std::vector<Datagram>& replies) {
    for (const Datagram& reply : replies) {
        if (!hasHost_)
            break;
        if (os::net::sendBytesTo(socket_, reply.data(), reply.size(), host_) < 0)
            // A lost answer is made good by the link's resends.
            VX_LOG_AT(network_receiver::logger(), sys::Logger::Debug)
                << "an answer of " << reply.size() << " bytes was not sent: error "
                << os::lastSocketError();
    }
    replies.clear();
}

void NetworkReceiver::takeOutbox(NetworkClock::time_point now, std::vector<Datagram>& replies) {
    std::deque<std::vector<std::uint8_t>> messages;
    {
        std::lock_guard guard(outboxLock_);
        messages.swap(outbox_);
    }
    for (const auto& message : messages)
        peer_->send(ManagementIn, message.data(), message.size(), now, replies);
}

void NetworkReceiver::publishCounters() {
    // Before the answers go: a host that has its blocks confirmed finds them counted.
    std::lock_guard guard(countersLock_);
    counters_ = peer_->counters();
}

void NetworkReceiver::serve() {
    namespace tp = nazo::vx3::transport::packet;
    std::vector<std::uint8_t> buffer(65536);
    std::vector<Datagram> replies;
    while (!stopping_) {
        const int ready = os::net::waitSocket(socket_, false, network_receiver::WaitMilliseconds);
        const NetworkClock::time_point now = NetworkClock::now();
        while (ready > 0 && !stopping_ && os::net::waitSocket(socket_, false, 0) > 0) {
            os::net::SocketAddressIn from;
            const int count =
                os::net::receiveBytesFrom(socket_, buffer.data(), buffer.size(), from);
            if (count < 0) {
                // An ICMP answer to an earlier datagram, or a datagram cut short: the next
                // one is read all the same.
                VX_LOG_AT(network_receiver::logger(), sys::Logger::Debug)
                    << "a receive failed: error " << os::lastSocketError();
                continue;
            }
            const auto size = static_cast<std::size_t>(count);
            const bool fromHost =
                hasHost_ && from.address == host_.address && from.port == host_.port;
            const bool reset = size >= tp::HeaderSize && (buffer[4] & 0x0F) == tp::Reset;
            if (!fromHost && !reset)
                continue;
            if (reset) {
                host_ = from;
                hasHost_ = true;
            }
            datagramBytes_ += size;
            if (streams_.datagram)
                streams_.datagram(size);
            peer_->receive(buffer.data(), size, now, replies);
            // The adapter answered the management requests of that datagram just now.
            takeOutbox(now, replies);
            publishCounters();
            sendReplies(replies);
        }
        takeOutbox(now, replies);
        peer_->poll(NetworkClock::now(), replies);
        publishCounters();
        sendReplies(replies);
    }
}

} // namespace vx::nazosim
