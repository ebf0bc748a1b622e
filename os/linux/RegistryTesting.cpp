/*
 * Gives tests a registry of their own and lets them make it fail, by passing each call on to the
 * store or to one of the backend's models. The settings are process-wide and outlast the call, so
 * a test has to undo what it set, with clearRegistryFaults for the registry faults.
 */
#include "os/Testing.h"

#include "os/linux/RegistryStore.h"
#include "os/linux/SystemEntries.h"
#include "os/linux/SystemRoot.h"
#include "os/linux/Wow64Model.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace vx::os::testing {

using linux_backend::registry::Store;

bool setSystemRoot(const std::string& path) {
    linux_backend::setSystemRoot(path);
    return true;
}

// Process id, clock and counter together keep roots apart, both between processes and between
// objects made in the same clock tick.
ScopedSystemRoot::ScopedSystemRoot() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = (std::filesystem::temp_directory_path() /
             ("vx-root-" + std::to_string(::getpid()) + "-" + std::to_string(stamp) + "-" +
              std::to_string(counter++)))
                .string();
    std::filesystem::create_directories(path_);
    // The folder exists before it becomes the root. The root it replaces is kept for the
    // destructor, so nested objects must end in reverse order.
    previous_ = linux_backend::setSystemRoot(path_);
}

ScopedSystemRoot::~ScopedSystemRoot() {
    // The old root returns before the folder is deleted, so new sessions no longer go there.
    linux_backend::setSystemRoot(previous_);
    std::error_code ignored;
    // The overload with an error code does not throw on a file system error, which would end the
    // program from a destructor.
    std::filesystem::remove_all(path_, ignored);
}

// The path is UTF-8 and is not checked against existing keys, so a fault can be set before its key
// is created.
bool denyRegistryKey(const std::string& path) {
    Store::instance().denyKey(linux_backend::registry::fromUtf8(path));
    return true;
}

bool lockRegistryValues(const std::string& path) {
    Store::instance().lockValues(linux_backend::registry::fromUtf8(path));
    return true;
}

bool hideRegistryKey(const std::string& path) {
    Store::instance().hideKey(linux_backend::registry::fromUtf8(path));
    return true;
}

bool failRegistryNotifications(bool fail) {
    Store::instance().setNotificationsFail(fail);
    return true;
}

void clearRegistryFaults() {
    Store::instance().clearFaults();
}

bool simulateRestart() {
    return Store::instance().simulateNewBoot();
}

std::int64_t registryFlushCount() {
    return static_cast<std::int64_t>(linux_backend::registry::flushCount());
}

bool fileSystemRedirectionOff() {
    return linux_backend::isRedirectionOffModel();
}

bool setWow64Process(bool wow64) {
    linux_backend::setWow64Model(wow64);
    return true;
}

} // namespace vx::os::testing
