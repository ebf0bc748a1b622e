#include "tools/vxhost/AdapterPort.h"

#include "tools/vxhost/Descriptors.h"

namespace vx::host {

namespace adapter_port {
// The OUT bytes the port holds for its adapter, over all its endpoints, before the device stops
// taking more: a few frames, as a real adapter's buffers give, so that a slow adapter slows the
// stream instead of showing it ever later.
constexpr std::size_t QueueLimit = 1 << 20;
} // namespace adapter_port

AdapterPort::AdapterPort(const std::u16string& serialNumber, Receiver receiver, Control control)
    : receiver_(std::move(receiver)) {
    DeviceScript script = vx3AdapterScript(SimulatedProductId, serialNumber);
    // The stream is long: it is counted, and handed over, but not kept.
    script.captureOut = false;
    script.control = std::move(control);
    script.outSink = [this](std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size,
                            std::chrono::steady_clock::time_point submitted) {
        return push(endpoint, bytes, size, submitted);
    };
    device_ = std::make_unique<ScriptedDevice>(std::move(script));
}

AdapterPort::~AdapterPort() {
    stop();
    device_.reset();
}

void AdapterPort::stop() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        for (const auto& [endpoint, lane] : lanes_)
            lane->queue.clear();
        queuedBytes_ = 0;
    }
    changed_.notify_all();
    // No lane is made once the port stops: the map stays as it is.
    for (const auto& [endpoint, lane] : lanes_)
        if (lane->pump.joinable())
            lane->pump.join();
    // The transfers the full buffer refused end now, dropped.
    if (device_)
        device_->sinkReady();
}

void AdapterPort::toHost(std::vector<std::uint8_t> packet) {
    {
        std::lock_guard guard(lock_);
        if (stopping_)
            return;
    }
    device_->pushIn(vx3_adapter::ManagementIn, std::move(packet));
}

std::uint64_t AdapterPort::wireBytes() const {
    return device_->outBytes(vx3_adapter::ManagementOut) +
           device_->outBytes(vx3_adapter::LowHeadsOut) +
           device_->outBytes(vx3_adapter::HighHeadsOut) + otherWireBytes_;
}

bool AdapterPort::waitHandedOver(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [this] {
        if (stopping_)
            return true;
        for (const auto& [endpoint, lane] : lanes_)
            if (!lane->queue.empty() || lane->busy)
                return false;
        return true;
    });
}

std::chrono::steady_clock::time_point
AdapterPort::handingOverSubmitted(std::uint8_t endpoint) const {
    // The lane exists while its thread calls the receiver, and only that thread writes `handing`.
    Lane* lane = nullptr;
    {
        std::lock_guard guard(lock_);
        const auto found = lanes_.find(endpoint);
        if (found == lanes_.end())
            return {};
        lane = found->second.get();
    }
    return lane->handing;
}

bool AdapterPort::push(std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size,
                       std::chrono::steady_clock::time_point submitted) {
    {
        std::lock_guard guard(lock_);
        // What comes while stopping ends well and is dropped, as on a cable being pulled.
        if (stopping_)
            return true;
        if (queuedBytes_ > 0 && queuedBytes_ + size > adapter_port::QueueLimit)
            return false;
        std::unique_ptr<Lane>& lane = lanes_[endpoint];
        if (!lane) {
            lane = std::make_unique<Lane>();
            Lane* made = lane.get();
            made->pump = std::thread([this, made] { run(*made); });
        }
        queuedBytes_ += size;
        lane->queue.push_back(
            {endpoint, std::vector<std::uint8_t>(bytes, bytes + size), submitted});
    }
    changed_.notify_all();
    return true;
}

void AdapterPort::run(Lane& lane) {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (lane.queue.empty()) {
            changed_.wait(guard);
            continue;
        }
        const Transfer transfer = std::move(lane.queue.front());
        lane.queue.pop_front();
        queuedBytes_ -= transfer.bytes.size();
        lane.busy = true;
        lane.handing = transfer.submitted;
        guard.unlock();
        receiver_(transfer.endpoint, transfer.bytes.data(), transfer.bytes.size());
        device_->sinkReady();
        guard.lock();
        lane.busy = false;
        changed_.notify_all();
    }
}

} // namespace vx::host
