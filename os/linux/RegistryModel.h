#pragma once
// The registry model of the Linux backend: two hives (HKEY_LOCAL_MACHINE and HKEY_USERS; the
// current user is HKEY_USERS\<identifier>, the classes root HKEY_LOCAL_MACHINE\Software\Classes),
// each kept in one ".reg" text file under the system root and shared between processes through
// a lock file.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vx::os::linux_backend::registry {

struct RegValue {
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct RegNode {
    std::u16string name;
    bool isVolatile = false;
    // In the order they were set, as the platform enumerates them.
    std::vector<RegValue> values;
    // Sorted by name without regard to case, as the platform enumerates them.
    std::vector<std::unique_ptr<RegNode>> children;

    RegNode* findChild(const std::u16string& childName) const;
    RegValue* findValue(const std::u16string& valueName);
    RegNode& addChild(const std::u16string& childName, bool childVolatile);
    bool removeChild(const std::u16string& childName);
    void dropVolatileChildren();
};

enum HiveId { MachineHive = 0, UsersHive = 1, HiveCount = 2 };
const char16_t* hiveName(HiveId hive);

// Text helpers. The ANSI code page of the model maps every byte to the code unit of the same
// value; units above 255 become "?".
std::u16string fromAnsi(const std::string& text);
std::string toAnsi(const std::u16string& text);
std::u16string fromWide(const std::wstring& text);
std::u16string fromUtf8(const std::string& text);
std::string toUtf8(const std::u16string& text);
std::u16string foldCase(const std::u16string& text);
bool sameName(const std::u16string& first, const std::u16string& second);
// Splits a key path at "\", dropping empty components.
std::vector<std::u16string> splitKeyPath(const std::u16string& path);

// ".reg" text of a hive and back. Unreadable lines are skipped.
std::string formatHive(const RegNode& root, HiveId hive);
void parseHive(const std::string& text, HiveId hive, RegNode& root);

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
    void save(HiveId id);

    std::recursive_mutex lock_;
    int depth_ = 0;
    int lockFile_ = -1;
    std::string root_;
    HiveFile hives_[HiveCount];

    std::mutex faultLock_;
    std::set<std::u16string> denied_;
    std::set<std::u16string> hidden_;
    bool notificationsFail_ = false;
};

} // namespace vx::os::linux_backend::registry

namespace vx::os::linux_backend::registry {

// What a change notification with that filter compares: the key's existence, and its subkey
// names (NotifyName) and values (NotifyLastSet), of the whole subtree when asked. Opens its own
// Session.
std::string watchedState(HiveId hive, const std::vector<std::u16string>& path, bool subtree,
                         std::uint32_t filter);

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
