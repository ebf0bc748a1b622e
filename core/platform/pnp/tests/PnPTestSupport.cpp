/*
 * Supplies the doubles the Plug and Play tests share: callables that log each platform request and
 * answer with made-up handles or a failure, a client that records events under a lock, and
 * builders for notification blocks. A test hands the callables to a manager, feeds it blocks and
 * compares the recorded lists.
 */
#include "core/platform/pnp/tests/PnPTestSupport.h"

#include "core/platform/devinfo/GuidFunctions.h"
#include "core/platform/pnp/BroadcastBlocks.h"

#include <chrono>
#include <cstring>

namespace vx::sys::test {

FakeCalls::FakeCalls() {
    // Both callables capture this, so the object must stay where it is for as long as a manager
    // holds copies of them.
    registerNotification = [this](const void* filter) {
        os::devices::BroadcastHeader header;
        // Interface and handle filters begin with the same header, so the type can be read before
        // knowing which one it is. It is logged ahead of the failure check, so failed attempts
        // count too.
        std::memcpy(&header, filter, sizeof header);
        registeredTypes.push_back(header.deviceType);
        if (failRegister) {
            return win32::NotificationRegistration();
        }
        // Not a real registration: the deleter sees an invalid value and does nothing.
        return win32::NotificationRegistration(
            reinterpret_cast<os::devices::NotificationHandle>(os::invalidHandle()));
    };
    openDevice = [this](const std::string& path) {
        opened.push_back(path);
        if (failOpen) {
            return win32::DeviceHandle(os::invalidHandle());
        }
        // Counting up from 0x10 by 4 gives 0x14, 0x18 and so on, so no two devices share a handle.
        const auto handle = reinterpret_cast<os::Handle>(next_ += 4);
        handles.push_back(handle);
        return win32::DeviceHandle(handle);
    };
}

RecordingClient::RecordingClient(std::vector<PnPInterfaceEntry> entries) {
    entries_ = std::move(entries);
}

void RecordingClient::onArrival(const GUID&, const std::string& devicePath) {
    std::lock_guard guard(lock_);
    events_.push_back("arrival " + devicePath);
    changed_.notify_all();
}

void RecordingClient::onRemoval(const GUID&, const std::string& devicePath) {
    std::lock_guard guard(lock_);
    events_.push_back("removal " + devicePath);
    changed_.notify_all();
}

bool RecordingClient::onQueryRemove(const GUID&, const std::string& devicePath) {
    std::lock_guard guard(lock_);
    events_.push_back("query " + devicePath);
    changed_.notify_all();
    return allowRemoval.load();
}

std::vector<std::string> RecordingClient::events() const {
    std::lock_guard guard(lock_);
    return events_;
}

bool RecordingClient::waitForEvents(std::size_t count) const {
    // Events recorded before the call count as well. The result is false if the time runs out with
    // fewer than count.
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(5),
                             [&] { return events_.size() >= count; });
}

std::vector<std::uint8_t> interfaceBlock(const GUID& guid, const std::string& path) {
    auto head = win32::interfaceFilter(guid);
    const std::size_t nameOffset = offsetof(os::devices::BroadcastDeviceInterface, name);
    // Counts the terminator: "abcd" gives 28 + 2 * 5 = 38. The buffer itself is never smaller than
    // the structure, even when the size is.
    head.size = static_cast<std::uint32_t>(nameOffset + 2 * (path.size() + 1));
    std::vector<std::uint8_t> block(std::max<std::size_t>(head.size, sizeof head), 0);
    std::memcpy(block.data(), &head, nameOffset);
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Writes low bytes only; the high bytes and the terminator come from the zero fill.
        block[nameOffset + 2 * i] = static_cast<std::uint8_t>(path[i]);
    }
    return block;
}

os::devices::BroadcastHandle handleBlock(os::Handle handle) {
    return win32::handleFilter(handle);
}

} // namespace vx::sys::test
