#pragma once
// A simulated adapter as the host plugs it in: the scripted USB device the core is given (an
// adapter's descriptors and strings), whose bulk OUT bytes are handed to the adapter, never under
// the device's lock, on a thread of the port's own for each endpoint, in order within it, as an
// adapter takes each endpoint's bytes (its heads' streams) on its own; and whose bulk IN endpoint
// reads what the adapter sends back, one packet per read. Where the adapter is (in this process, or
// a simulator reached over the network) is the owner's business: it gives the port a receiver for
// the OUT bytes and an answer to control requests, and calls toHost with the adapter's packets.

#include "tools/vxhost/PluggedAdapter.h"
#include "tools/vxhost/ScriptedDevice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::host {

class AdapterPort : public PluggedAdapter {
public:
    // Called on the thread of the transfer's endpoint with its endpoint and bytes, in the order
    // the endpoint's transfers ended; the threads of two endpoints call it at the same time.
    using Receiver =
        std::function<void(std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size)>;
    using Control = std::function<std::int32_t(const SetupPacket&, void* data, std::uint16_t&)>;

    AdapterPort(const std::u16string& serialNumber, Receiver receiver, Control control);
    // Stops the handing over first, then the device: nothing reaches the receiver afterwards.
    ~AdapterPort() override;
    AdapterPort(const AdapterPort&) = delete;
    AdapterPort& operator=(const AdapterPort&) = delete;

    ScriptedDevice& device() override { return *device_; }
    // One packet for the host's bulk IN endpoint; any thread.
    void toHost(std::vector<std::uint8_t> packet);
    // Bytes the core has sent so far: bulk OUT, and what reached the adapter by another path.
    std::uint64_t wireBytes() const override;
    // Bytes that reached the adapter by another path than its bulk OUT endpoints (its network
    // path); any thread.
    void addWireBytes(std::uint64_t bytes) { otherWireBytes_ += bytes; }
    // Waits until every OUT byte so far has been handed over; false when the time ran out.
    bool waitHandedOver(std::chrono::milliseconds limit);
    // When the core submitted the transfer of that endpoint whose bytes the receiver is being
    // given; called by the receiver only, on that endpoint's thread.
    std::chrono::steady_clock::time_point handingOverSubmitted(std::uint8_t endpoint) const;

private:
    struct Transfer {
        std::uint8_t endpoint;
        std::vector<std::uint8_t> bytes;
        std::chrono::steady_clock::time_point submitted;
    };
    // One endpoint's transfers and the thread that hands them over.
    struct Lane {
        std::deque<Transfer> queue;
        bool busy = false;
        std::chrono::steady_clock::time_point handing; // the lane's thread's own
        std::thread pump;
    };
    // False when the adapter's buffer is full (the device keeps the transfer until a lane has
    // handed one over).
    bool push(std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size,
              std::chrono::steady_clock::time_point submitted);
    void run(Lane& lane);
    void stop();

    Receiver receiver_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    // Made at an endpoint's first transfer and kept until the port stops (under lock_).
    std::map<std::uint8_t, std::unique_ptr<Lane>> lanes_;
    // The bytes queued on every lane: the adapter's one buffer.
    std::size_t queuedBytes_ = 0;
    std::atomic<std::uint64_t> otherWireBytes_{0};
    bool stopping_ = false;
    std::unique_ptr<ScriptedDevice> device_;
};

// The USB product id of every simulated adapter the host plugs in.
constexpr std::uint16_t SimulatedProductId = 0x01AB;

} // namespace vx::host
