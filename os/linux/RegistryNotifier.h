#pragma once
// Change notification of the registry model.

#include "os/linux/RegistryModel.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vx::os::linux_backend::registry {

// What a change notification with that filter compares: the key's existence, and its subkey
// names (NotifyName) and values (NotifyLastSet), of the whole subtree when asked; empty when the
// key does not exist. Opens its own Session; the Win32 error when the hive cannot be read.
std::uint32_t watchedState(HiveId hive, const std::vector<std::u16string>& path, bool subtree,
                           std::uint32_t filter, std::string& state);

// Pending change notifications and the thread that delivers them.
class Notifier {
public:
    static Notifier& instance();
    void add(void* key, HiveId hive, std::vector<std::u16string> path, bool subtree,
             std::uint32_t filter, std::string state, std::function<void()> onChange);
    // Drops the key's registrations; waits for a delivery of that key in progress.
    void cancel(void* key);
    ~Notifier();

private:
    struct Registration {
        void* key;
        HiveId hive;
        std::vector<std::u16string> path;
        bool subtree;
        std::uint32_t filter;
        std::string state;
        std::function<void()> onChange;
    };
    void start();
    void watchDirectory(const std::string& directory);
    void run();
    void deliverChanges();

    std::recursive_mutex deliveryLock_;
    std::mutex lock_;
    std::vector<Registration> registrations_;
    std::set<std::string> watchedDirectories_;
    std::thread thread_;
    int inotify_ = -1;
    int wake_ = -1;
    bool stopping_ = false;
};

} // namespace vx::os::linux_backend::registry
