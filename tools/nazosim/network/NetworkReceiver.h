#pragma once
// A simulated adapter's network path: a UDP socket bound to the address the adapter reports,
// served on a thread of its own by the adapter's end of the link (NetworkPeer). The management
// stream's bytes are handed on on that thread, so that a reply goes out at once; the other
// streams' bytes (the heads' pictures) go through a queue to a second thread that decodes them,
// and while that queue is full the link holds the host's blocks back. The adapter's messages,
// from any thread, go to the host's management input. The host is whoever reset the link last;
// datagrams of other senders are dropped.

#include "tools/nazosim/network/NetworkPeer.h"

#include "os/Socket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::nazosim {

class NetworkReceiver {
public:
    struct Streams {
        // The management stream's bytes, in order, in any pieces; on the serving thread.
        std::function<void(const std::uint8_t* bytes, std::size_t size)> management;
        // Another stream's bytes, in order; on the decoding thread.
        std::function<void(std::uint8_t stream, const std::uint8_t* bytes, std::size_t size)>
            picture;
        // The host reset the link (on the serving thread, with the decoding queue emptied).
        std::function<void()> reset;
        // Every datagram's size as it arrives from the host; on the serving thread.
        std::function<void(std::size_t size)> datagram;
    };

    // Bound to the address (host byte order) and port, 0 for one the system picks; see
    // listening() and failure().
    NetworkReceiver(std::uint32_t address, std::uint16_t port, Streams streams);
    // Stops both threads; nothing reaches the streams afterwards.
    ~NetworkReceiver();
    NetworkReceiver(const NetworkReceiver&) = delete;
    NetworkReceiver& operator=(const NetworkReceiver&) = delete;

    bool listening() const { return socket_ != os::net::InvalidSocket; }
    const std::string& failure() const { return failure_; }
    std::uint32_t address() const { return address_; }
    std::uint16_t port() const { return port_; }
    // "a.b.c.d:port".
    std::string text() const;

    // A message of the adapter for the host; any thread.
    void toHost(std::vector<std::uint8_t> message);
    // Waits until every stream byte taken so far has been decoded; false when the time ran out.
    bool waitHandedOver(std::chrono::milliseconds limit);

    NetworkPeer::Counters counters() const;
    std::uint64_t datagramBytes() const { return datagramBytes_; }

    // The stream ids of the management protocol.
    static constexpr std::uint8_t ManagementOut = 4;
    static constexpr std::uint8_t ManagementIn = 5;

private:
    class Consumer;
    struct Piece {
        std::uint8_t stream;
        std::vector<std::uint8_t> bytes;
    };

    void serve();
    void decode();
    // False when the decoding queue has no room.
    bool queuePicture(std::uint8_t stream, const std::uint8_t* bytes, std::size_t size);
    void dropQueue();
    void publishCounters();
    void takeOutbox(NetworkClock::time_point now, std::vector<Datagram>& replies);
    void sendReplies(std::vector<Datagram>& replies);
    void fail(const std::string& why);

    Streams streams_;
    os::net::Socket socket_ = os::net::InvalidSocket;
    std::uint32_t address_ = 0;
    std::uint16_t port_ = 0;
    std::string failure_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> datagramBytes_{0};

    // The serving thread's own: the link and the host.
    std::unique_ptr<Consumer> consumer_;
    std::unique_ptr<NetworkPeer> peer_;
    bool hasHost_ = false;
    os::net::SocketAddressIn host_{};

    mutable std::mutex countersLock_;
    NetworkPeer::Counters counters_;

    std::mutex outboxLock_;
    std::deque<std::vector<std::uint8_t>> outbox_;

    std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::deque<Piece> queue_;
    std::size_t queuedBytes_ = 0;
    bool decoding_ = false;

    std::thread server_;
    std::thread decoder_;
};

} // namespace vx::nazosim
