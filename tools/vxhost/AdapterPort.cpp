#include "tools/vxhost/AdapterPort.h"

#include "tools/vxhost/Descriptors.h"

namespace vx::host {

namespace adapter_port {
// The OUT bytes the port holds for its adapter before the device stops taking more: a few
// frames, as a real adapter's buffers give, so that a slow adapter slows the stream instead of
// showing it ever later.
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
    pump_ = std::thread([this] { run(); });
}

AdapterPort::~AdapterPort() {
    stop();
    device_.reset();
}

void AdapterPort::stop() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        queue_.clear();
        queuedBytes_ = 0;
    }
    changed_.notify_all();
    if (pump_.joinable())
        pump_.join();
    // The transfers the full queue refused end now, dropped.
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
    return changed_.wait_for(guard, limit,
                             [this] { return stopping_ || (queue_.empty() && !busy_); });
}

bool AdapterPort::push(std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size,
                       std::chrono::steady_clock::time_point submitted) {
    {
        std::lock_guard guard(lock_);
        // What comes while stopping ends well and is dropped, as on a cable being pulled.
        if (stopping_)
            return true;
        if (!queue_.empty() && queuedBytes_ + size > adapter_port::QueueLimit)
            return false;
        queuedBytes_ += size;
        queue_.push_back({endpoint, std::vector<std::uint8_t>(bytes, bytes + size), submitted});
    }
    changed_.notify_all();
    return true;
}

void AdapterPort::run() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (queue_.empty()) {
            changed_.wait(guard);
            continue;
        }
        const Transfer transfer = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= transfer.bytes.size();
        busy_ = true;
        handing_ = transfer.submitted;
        guard.unlock();
        receiver_(transfer.endpoint, transfer.bytes.data(), transfer.bytes.size());
        device_->sinkReady();
        guard.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace vx::host
