#pragma once
// The watcher thread ("DeviceWatcherThread"): starts the platform's search, runs the thread's
// message loop, through which the search reports, and ends at the quit message that the
// release posts.

#include "core/platform/upnp/DeviceWatcher.h"
#include "core/sys/threads/Thread.h"
#include "os/UpnpSearch.h"

#include <atomic>
#include <cstdint>

namespace vx::sys::upnp {

class DeviceWatcherImpl : public DeviceWatcher, public Thread, private os::upnp::SearchCallback {
public:
    explicit DeviceWatcherImpl(const std::string& deviceType);
    // Waits until the thread has made its message queue, posts the quit message and joins it.
    ~DeviceWatcherImpl() override;

protected:
    void run() override;

private:
    void deviceAdded(std::shared_ptr<os::upnp::Device> device) override;
    void deviceRemoved(const std::u16string& uniqueDeviceName) override;
    void searchComplete() override {}

    std::string deviceType_;
    // 0 until the thread's queue exists.
    std::atomic<std::uint32_t> threadId_{0};
};

} // namespace vx::sys::upnp
