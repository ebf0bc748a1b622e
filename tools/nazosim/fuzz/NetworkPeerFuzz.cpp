// What reaches a simulated adapter's network path from outside: the host's datagrams. The input
// is cut into datagrams (a 16-bit length, then the datagram) and given to the adapter's end of
// the link, whose consumer now and then has no room; between datagrams the adapter sends a
// message and runs its timers.
#include "tools/nazosim/network/NetworkPeer.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class FuzzConsumer : public vx::nazosim::NetworkPeer::Consumer {
public:
    bool deliver(std::uint8_t, const std::uint8_t* bytes, std::size_t size) override {
        taken += size;
        // A byte of the block decides: the held blocks are offered again.
        return size == 0 || (bytes[size - 1] & 3) != 0;
    }
    void hostReset() override {}
    std::size_t taken = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzConsumer consumer;
    vx::nazosim::NetworkPeer peer(consumer);
    std::vector<vx::nazosim::Datagram> replies;
    auto now = vx::nazosim::NetworkClock::time_point{};
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        const std::size_t taken = std::min(length, size - at);
        peer.receive(data + at, taken, now, replies);
        if (taken > 0 && (data[at] & 1) != 0)
            peer.send(5, data + at, taken, now, replies);
        at += taken;
        now += std::chrono::milliseconds(7);
        peer.poll(now, replies);
        for (const vx::nazosim::Datagram& reply : replies)
            if (reply.size() > vx::nazosim::NetworkPeer::LargestDatagram)
                __builtin_trap();
        replies.clear();
    }
    return 0;
}
