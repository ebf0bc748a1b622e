#pragma once
// The hives of the registry model, kept in one ".reg" text file each under the system root and
// shared between processes through a lock file.

#include "os/linux/RegistryModel.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace vx::os::linux_backend::registry {

// Process-wide access to the hives. Every operation runs inside a Session, which holds the
// process lock and the lock file, loads a hive again when another process rewrote it, and saves
// the hives it changed when it ends.
class Store {
public:
    static Store& instance();

    class Session {
    public:
        explicit Session(Store& store);
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

        RegNode& hive(HiveId id);
        void changed(HiveId id) { dirty_[id] = true; }
        // Saves the hives changed so far: 0, or the Win32 error of a write that failed, whose
        // changes are then dropped. The writing calls answer with it; what is still unsaved at
        // the end of the session is saved then.
        std::uint32_t commit();

    private:
        Store& store_;
        std::unique_lock<std::recursive_mutex> guard_;
        bool dirty_[HiveCount] = {};
    };

    // Faults injected by tests, by full key path (compared without regard to case).
    void denyKey(const std::u16string& path);
    void hideKey(const std::u16string& path);
    bool isDenied(const std::u16string& path);
    bool isHidden(const std::u16string& path);
    void setNotificationsFail(bool fail);
    bool notificationsFail();
    void clearFaults();
    // Takes a new boot identity and forgets the loaded hives, as a process of the next boot.
    void simulateNewBoot();

private:
    struct HiveFile {
        std::string path;
        RegNode root;
        bool loaded = false;
        std::uint64_t device = 0, inode = 0, size = 0, modified = 0;
    };

    void lockFiles();
    void unlockFiles();
    void refresh(HiveId id);
    std::uint32_t save(HiveId id);
    const std::string& bootId();

    std::recursive_mutex lock_;
    int depth_ = 0;
    int lockFile_ = -1;
    std::string root_;
    HiveFile hives_[HiveCount];
    std::string bootId_;
    bool bootIdRead_ = false;

    std::mutex faultLock_;
    std::set<std::u16string> denied_;
    std::set<std::u16string> hidden_;
    bool notificationsFail_ = false;
};

} // namespace vx::os::linux_backend::registry
