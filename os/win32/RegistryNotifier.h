#pragma once
// Delivery of registry change notifications. Each registration has a thread of its own: the
// system ends an asynchronous registration when the thread that made it ends, so that thread
// registers, waits for the change or for cancellation, and calls back.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace vx::os::win32_backend {

class RegistryNotifier {
public:
    static RegistryNotifier& instance();
    ~RegistryNotifier();

    // Registers with the system before returning: 0, or the system's error for the key.
    std::uint32_t add(void* key, bool watchSubtree, std::uint32_t filter,
                      std::function<void()> onChange);
    // Ends the key's registrations: when it returns, none of their callbacks runs or will run
    // (a callback that cancels its own key returns normally and is not called again).
    void cancel(void* key);

private:
    struct Registration;
    void end(const std::shared_ptr<Registration>& registration);

    std::mutex lock_;
    std::multimap<void*, std::shared_ptr<Registration>> registrations_;
};

} // namespace vx::os::win32_backend
