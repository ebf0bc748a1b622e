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
// the hives it changed when the operation commits.
class Store {
public:
    static Store& instance();

    class Session {
    public:
        explicit Session(Store& store);
        // Changes not committed are dropped: the next access loads the hive as it was saved.
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

        // The hive's root; null when the registry cannot be used, with error set to the reason:
        // the lock could not be taken or the hive file could not be read (1016), or the file is
        // no hive text this model reads (1009). Nothing is saved over a hive that could not be
        // read.
        RegNode* hive(HiveId id, std::uint32_t& error);
        void changed(HiveId id) { dirty_[id] = true; }
        // Saves the hives changed so far: 0, or the Win32 error of a write that failed, whose
        // changes are then dropped. Every operation that changes a hive answers with it.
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
    // Deleting any value of the key fails with access denied.
    void lockValues(const std::u16string& path);
    bool valuesLocked(const std::u16string& path);
    void setNotificationsFail(bool fail);
    bool notificationsFail();
    void clearFaults();
    // Takes a new boot identity and forgets the loaded hives, as a process of the next boot;
    // false when a hive could not be loaded or saved again.
    bool simulateNewBoot();

private:
    struct HiveFile {
        std::string path;
        RegNode root;
        bool loaded = false;
        std::uint64_t device = 0, inode = 0, size = 0, modified = 0;
        // The failure last reported for the file, until it reads again.
        std::string reported;
    };

    void reportOnce(HiveFile& hive, const std::string& what, int error);

    std::uint32_t lockFiles();
    void unlockFiles();
    std::uint32_t refresh(HiveId id);
    std::uint32_t save(HiveId id);
    const std::string& bootId();

    std::recursive_mutex lock_;
    int depth_ = 0;
    int lockFile_ = -1;
    // Why the outermost session of the moment holds no lock file, or 0.
    std::uint32_t lockError_ = 0;
    std::string root_;
    HiveFile hives_[HiveCount];
    std::string bootId_;
    bool bootIdRead_ = false;

    std::mutex faultLock_;
    std::set<std::u16string> denied_;
    std::set<std::u16string> hidden_;
    std::set<std::u16string> lockedValues_;
    bool notificationsFail_ = false;
};

} // namespace vx::os::linux_backend::registry
