#pragma once
// A simulated adapter as the host plugs it in: the scripted USB device the core is given (an
// adapter's descriptors and strings), whose bulk OUT bytes are handed to the adapter on a thread
// of the port's own, in order, never under the device's lock, and whose bulk IN endpoint reads
// what the adapter sends back, one packet per read. Where the adapter is (in this process, or a
// simulator reached over the network) is the owner's business: it gives the port a receiver for
// the OUT bytes and an answer to control requests, and calls toHost with the adapter's packets.

#include "tools/vxhost/PluggedAdapter.h"
#include "tools/vxhost/ScriptedDevice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::host {

class AdapterPort : public PluggedAdapter {
public:
    // Called on the port's thread with each OUT transfer's endpoint and bytes, in the order the
    // transfers ended.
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
    // When the core submitted the transfer whose bytes the receiver is being given; called by
    // the receiver only, on the port's thread.
    std::chrono::steady_clock::time_point handingOverSubmitted() const { return handing_; }

private:
    struct Transfer {
        std::uint8_t endpoint;
        std::vector<std::uint8_t> bytes;
        std::chrono::steady_clock::time_point submitted;
    };
    // False when the queue is full (the device keeps the transfer until the pump has room).
    bool push(std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size,
              std::chrono::steady_clock::time_point submitted);
    void run();
    void stop();

    Receiver receiver_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Transfer> queue_;
    std::size_t queuedBytes_ = 0;
    std::atomic<std::uint64_t> otherWireBytes_{0};
    bool busy_ = false;
    std::chrono::steady_clock::time_point handing_; // the port's thread's own
    bool stopping_ = false;
    std::thread pump_;
    std::unique_ptr<ScriptedDevice> device_;
};

// The USB product id of every simulated adapter the host plugs in.
constexpr std::uint16_t SimulatedProductId = 0x01AB;

} // namespace vx::host
