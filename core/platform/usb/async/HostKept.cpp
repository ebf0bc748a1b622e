#include "core/platform/usb/async/HostKept.h"

#include <mutex>
#include <vector>

namespace vx::sys::usb {

void keepForHost(std::shared_ptr<void> memory) {
    static std::mutex lock;
    // Never destroyed: the host may write the memory until the process ends.
    static auto* kept = new std::vector<std::shared_ptr<void>>();
    std::lock_guard guard(lock);
    kept->push_back(std::move(memory));
}

} // namespace vx::sys::usb
