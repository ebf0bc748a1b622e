#include "os/Error.h"
#include "os/linux/RegistryModel.h"
#include "os/linux/SystemRoot.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::os::linux_backend::registry {

namespace {
// What a new machine's hive holds: the version values of Windows 10 build 14393 on a workstation.
constexpr const char* freshMachineHive = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion]
"CurrentMajorVersionNumber"=dword:0000000a
"CurrentMinorVersionNumber"=dword:00000000
"CurrentBuildNumber"="14393"
"CurrentVersion"="6.3"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\ProductOptions]
"ProductType"="WinNT"
)";
} // namespace

Store& Store::instance() {
    static Store store;
    return store;
}

Store::Session::Session(Store& store) : store_(store), guard_(store.lock_) {
    if (store_.depth_++ == 0)
        store_.lockFiles();
}

Store::Session::~Session() {
    // A session that only read may still have added a predefined key's path; nobody waits for
    // the outcome of saving that.
    commit();
    if (--store_.depth_ == 0)
        store_.unlockFiles();
}

std::uint32_t Store::Session::commit() {
    std::uint32_t result = ErrorSuccess;
    for (int id = 0; id < HiveCount; ++id) {
        if (dirty_[id]) {
            dirty_[id] = false;
            if (const std::uint32_t error = store_.save(static_cast<HiveId>(id)))
                result = error;
        }
    }
    return result;
}

RegNode& Store::Session::hive(HiveId id) {
    store_.refresh(id);
    return store_.hives_[id].root;
}

void Store::lockFiles() {
    const std::string root = systemRoot() + "/registry";
    if (root != root_) {
        // Another system root: nothing cached belongs to it.
        root_ = root;
        for (int id = 0; id < HiveCount; ++id) {
            hives_[id] = HiveFile{};
            hives_[id].path = root + "/" + toUtf8(hiveName(static_cast<HiveId>(id))) + ".reg";
        }
    }
    makeDirectories(root_);
    lockFile_ = ::open((root_ + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFile_ >= 0) {
        while (::flock(lockFile_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

void Store::unlockFiles() {
    if (lockFile_ >= 0) {
        ::flock(lockFile_, LOCK_UN);
        ::close(lockFile_);
        lockFile_ = -1;
    }
}

void Store::refresh(HiveId id) {
    HiveFile& hive = hives_[id];
    struct stat info {};
    if (::stat(hive.path.c_str(), &info) != 0) {
        if (!hive.loaded) {
            parseHive(id == MachineHive ? freshMachineHive : "", id, hive.root);
            hive.loaded = true;
        }
        return;
    }
    const auto modified = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                          static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
    if (hive.loaded && hive.device == info.st_dev && hive.inode == info.st_ino &&
        hive.size == static_cast<std::uint64_t>(info.st_size) && hive.modified == modified)
        return;
    std::ifstream file(hive.path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (parseHive(text.str(), id, hive.root) != bootId())
        hive.root.dropVolatileChildren(); // written before the machine last started
    hive.loaded = true;
    hive.device = info.st_dev;
    hive.inode = info.st_ino;
    hive.size = static_cast<std::uint64_t>(info.st_size);
    hive.modified = modified;
}

std::uint32_t Store::save(HiveId id) {
    HiveFile& hive = hives_[id];
    const std::string temporary = hive.path + ".tmp" + std::to_string(::getpid());
    bool written = false;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << formatHive(hive.root, id, bootId());
        file.close();
        written = !file.fail();
    }
    if (!written || std::rename(temporary.c_str(), hive.path.c_str()) != 0) {
        std::remove(temporary.c_str());
        // What was not saved is not there: the next access loads the hive as it was saved.
        hive.loaded = false;
        return ErrorWriteFault;
    }
    struct stat info {};
    if (::stat(hive.path.c_str(), &info) == 0) {
        hive.device = info.st_dev;
        hive.inode = info.st_ino;
        hive.size = static_cast<std::uint64_t>(info.st_size);
        hive.modified = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                        static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
    }
    return ErrorSuccess;
}

const std::string& Store::bootId() {
    if (!bootIdRead_) {
        std::ifstream file("/proc/sys/kernel/random/boot_id");
        std::getline(file, bootId_);
        bootIdRead_ = true;
    }
    return bootId_;
}

void Store::simulateNewBoot() {
    Session session(*this);
    static int boots = 0;
    bootId_ = bootId() + "-restart" + std::to_string(++boots);
    for (int id = 0; id < HiveCount; ++id) {
        hives_[id].loaded = false;
        // Loaded again in the new boot, and saved so, for the other processes too.
        session.hive(static_cast<HiveId>(id));
        session.changed(static_cast<HiveId>(id));
    }
}

void Store::denyKey(const std::u16string& path) {
    std::lock_guard guard(faultLock_);
    denied_.insert(foldCase(path));
}

void Store::hideKey(const std::u16string& path) {
    std::lock_guard guard(faultLock_);
    hidden_.insert(foldCase(path));
}

bool Store::isDenied(const std::u16string& path) {
    std::lock_guard guard(faultLock_);
    return denied_.count(foldCase(path)) != 0;
}

bool Store::isHidden(const std::u16string& path) {
    std::lock_guard guard(faultLock_);
    return hidden_.count(foldCase(path)) != 0;
}

void Store::setNotificationsFail(bool fail) {
    std::lock_guard guard(faultLock_);
    notificationsFail_ = fail;
}

bool Store::notificationsFail() {
    std::lock_guard guard(faultLock_);
    return notificationsFail_;
}

void Store::clearFaults() {
    std::lock_guard guard(faultLock_);
    denied_.clear();
    hidden_.clear();
    notificationsFail_ = false;
}

} // namespace vx::os::linux_backend::registry
