#include "tools/vxhost/AdapterPort.h"

#include "tools/vxhost/Descriptors.h"

namespace vx::host {

namespace adapter_port {
constexpr std::uint8_t BulkOut = 0x01;
constexpr std::uint8_t BulkIn = 0x81;
} // namespace adapter_port

AdapterPort::AdapterPort(const std::u16string& serialNumber, Receiver receiver, Control control)
    : receiver_(std::move(receiver)) {
    DeviceScript script = adapterScript(SimulatedVendorId, SimulatedProductId, serialNumber);
    // The stream is long: it is counted, and handed over, but not kept.
    script.captureOut = false;
    script.control = std::move(control);
    script.outSink = [this](std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size) {
        if (endpoint == adapter_port::BulkOut)
            push(bytes, size);
    };
    pump_ = std::thread([this] { run(); });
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
        queue_.clear();
    }
    changed_.notify_all();
    if (pump_.joinable())
        pump_.join();
}

void AdapterPort::toHost(std::vector<std::uint8_t> packet) {
    {
        std::lock_guard guard(lock_);
        if (stopping_)
            return;
    }
    device_->pushIn(adapter_port::BulkIn, std::move(packet));
}

std::uint64_t AdapterPort::wireBytes() const {
    return device_->outBytes(adapter_port::BulkOut);
}

bool AdapterPort::waitHandedOver(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit,
                             [this] { return stopping_ || (queue_.empty() && !busy_); });
}

void AdapterPort::push(const std::uint8_t* bytes, std::size_t size) {
    {
        std::lock_guard guard(lock_);
        if (stopping_)
            return;
        queue_.emplace_back(bytes, bytes + size);
    }
    changed_.notify_all();
}

void AdapterPort::run() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (queue_.empty()) {
            changed_.wait(guard);
            continue;
        }
        const std::vector<std::uint8_t> bytes = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        guard.unlock();
        receiver_(bytes.data(), bytes.size());
        guard.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace vx::host
