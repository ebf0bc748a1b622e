/*
 * Keeps both hives in memory and brings them in line with their files. The outermost Session takes
 * the process lock and then the lock file, and nested ones on the same thread only count. Inside
 * it, hive() reloads a tree whose file changed, the caller edits the tree and calls changed(), and
 * commit() writes each marked hive to a temporary file that replaces the old one. A failure to
 * lock is remembered and comes out of hive(). The injected faults have a lock of their own and
 * need no session.
 */
#include "os/linux/RegistryStore.h"

#include "os/DebugOutput.h"
#include "os/Error.h"
#include "os/linux/RegistryHiveFile.h"
#include "os/linux/SystemRoot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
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

namespace store_file {

// One debug output line for a registry file that failed, with the system's reason when there is
// one.
void report(const std::string& what, int error) {
    // An error of 0 stands for a failure the system gave no reason for, and the line then ends
    // after the text.
    std::string line = "registry: " + what;
    if (error != 0)
        line += ": " + std::string(std::strerror(error));
    writeDebugOutput(line + "\n");
}

// The file's content, or the errno of the open or read that failed.
int readWhole(const std::string& path, std::string& text) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return errno;
    text.clear();
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(file, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; reading again loses nothing.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // errno is taken before close, which may overwrite it. A count of 0 is the end of the
            // file and gives 0.
            const int error = count < 0 ? errno : 0;
            ::close(file);
            return error;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

} // namespace store_file

Store& Store::instance() {
    static Store store;
    return store;
}

// The mutex is held before depth_ is touched. A constructor has no result to return, so the
// outcome of locking goes to lockError_, where sessions nested in this one find it too.
Store::Session::Session(Store& store) : store_(store), guard_(store.lock_) {
    if (store_.depth_++ == 0)
        store_.lockError_ = store_.lockFiles();
}

// The mutex is still held here, as guard_ is released only after this body. The lock file goes
// with the outermost session.
Store::Session::~Session() {
    for (int id = 0; id < HiveCount; ++id) {
        if (dirty_[id])
            store_.hives_[id].loaded = false;
    }
    if (--store_.depth_ == 0)
        store_.unlockFiles();
}

// One hive that fails does not keep the other from being saved; when both fail, the later error is
// the answer. The mark is cleared before saving, so a second commit does not try the same changes
// again.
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

// Use the pointer and the nodes below it only within the session: once the locks are gone, a
// reload can replace the whole subtree.
RegNode* Store::Session::hive(HiveId id, std::uint32_t& error) {
    error = store_.lockError_;
    if (error == ErrorSuccess)
        error = store_.refresh(id);
    return error == ErrorSuccess ? &store_.hives_[id].root : nullptr;
}

// Runs for each outermost session, so a change of the system root takes effect at the next one.
std::uint32_t Store::lockFiles() {
    const std::string root = systemRoot() + "/registry";
    if (root != root_) {
        // Another system root: nothing cached belongs to it.
        root_ = root;
        for (int id = 0; id < HiveCount; ++id) {
            hives_[id] = HiveFile{};
            hives_[id].path = root + "/" + toUtf8(hiveName(static_cast<HiveId>(id))) + ".reg";
        }
    }
    const std::string path = root_ + "/registry.lock";
    if (!makeDirectories(root_)) {
        store_file::report("cannot create the folder " + root_, errno);
        return ErrorRegistryIoFailed;
    }
    // The lock sits on a file of its own because save() replaces the hive file by renaming; a lock
    // on the hive would stay with the replaced file.
    lockFile_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFile_ < 0) {
        store_file::report("cannot open the lock file " + path, errno);
        return ErrorRegistryIoFailed;
    }
    // Waits until other processes let go; only an interruption by a signal is tried again.
    while (::flock(lockFile_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            store_file::report("cannot lock " + path, errno);
            ::close(lockFile_);
            // Tells unlockFiles that this session has nothing to release.
            lockFile_ = -1;
            return ErrorRegistryIoFailed;
        }
    }
    return ErrorSuccess;
}

void Store::unlockFiles() {
    if (lockFile_ >= 0) {
        ::flock(lockFile_, LOCK_UN);
        ::close(lockFile_);
        lockFile_ = -1;
    }
}

// The change watcher reads the hives again and again; a file that stays broken is reported once.
void Store::reportOnce(HiveFile& hive, const std::string& what, int error) {
    // Only the text is compared, so the same failure with another errno stays silent too.
    if (what == hive.reported)
        return;
    hive.reported = what;
    store_file::report(what, error);
}

// Ends in one of three ways: no file gives a starting hive, an unchanged file keeps the tree in
// memory, and anything else is read and parsed anew. Call it with the lock file held.
std::uint32_t Store::refresh(HiveId id) {
    HiveFile& hive = hives_[id];
    struct stat info {};
    if (::stat(hive.path.c_str(), &info) != 0) {
        // Only a missing file means a new hive. Taking any other failure for one would let the
        // next save replace a file that is merely out of reach.
        if (errno != ENOENT) {
            reportOnce(hive, "cannot look at " + hive.path, errno);
            hive.loaded = false;
            return ErrorRegistryIoFailed;
        }
        // Without a file, a tree already in memory stays, so edits not yet saved survive further
        // calls of hive().
        if (!hive.loaded) {
            hive.root = RegNode{};
            hive.root.name = hiveName(id);
            std::string boot, error;
            // The users hive starts with nothing but its name; the machine hive gets the built-in
            // text.
            if (id == MachineHive && !parseHive(freshMachineHive, id, hive.root, boot, error)) {
                store_file::report("the new machine hive does not read: " + error, 0);
                return ErrorBadfile;
            }
            hive.loaded = true;
        }
        return ErrorSuccess;
    }
    // Seconds and nanoseconds in one number: 3 s and 5 ns give 3000000005, so two writes within
    // one second can still differ.
    const auto modified = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                          static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
    // All four must match. Since save() puts a new file in place, the inode can give away a
    // rewrite that left size and time alike.
    if (hive.loaded && hive.device == info.st_dev && hive.inode == info.st_ino &&
        hive.size == static_cast<std::uint64_t>(info.st_size) && hive.modified == modified)
        return ErrorSuccess;
    // What is in memory is of no use any more, whatever the file turns out to hold.
    hive.loaded = false;
    std::string text;
    if (const int error = store_file::readWhole(hive.path, text)) {
        reportOnce(hive, "cannot read " + hive.path, error);
        return ErrorRegistryIoFailed;
    }
    // Parsed into a local tree, so the stored one is replaced only after the whole text was read.
    RegNode root;
    std::string boot, error;
    if (!parseHive(text, id, root, boot, error)) {
        // Left as it is, for someone to mend; nothing is saved over it.
        reportOnce(hive, hive.path + " is no hive this registry reads, at " + error, 0);
        return ErrorBadfile;
    }
    // This trims only the tree in memory; the file keeps those keys until the hive is next saved.
    // A file that names no boot is treated like one from an earlier boot.
    if (boot != bootId())
        root.dropVolatileChildren(); // written before the machine last started
    hive.root = std::move(root);
    hive.loaded = true;
    // A failure after this good read is news again and will be reported.
    hive.reported.clear();
    // These values were taken before the read. Had the file changed in between, they would not
    // match at the next look, and it would be read again.
    hive.device = info.st_dev;
    hive.inode = info.st_ino;
    hive.size = static_cast<std::uint64_t>(info.st_size);
    hive.modified = modified;
    return ErrorSuccess;
}

std::uint32_t Store::save(HiveId id) {
    HiveFile& hive = hives_[id];
    // The tree was given up, for instance by a nested session that ended without commit, so it
    // must not reach the file.
    if (!hive.loaded)
        return ErrorRegistryIoFailed;
    // In the same folder, so the rename stays within one file system and readers find either the
    // old file or the new one. The process id keeps the names of different processes apart.
    const std::string temporary = hive.path + ".tmp" + std::to_string(::getpid());
    bool written = false;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << formatHive(hive.root, id, bootId());
        // Closing flushes the buffer, so a full disk shows in fail() only after this.
        file.close();
        written = !file.fail();
    }
    // The rename is tried only after a complete write; until it succeeds the old hive file is
    // untouched.
    if (!written || std::rename(temporary.c_str(), hive.path.c_str()) != 0) {
        store_file::report("cannot save " + hive.path + "; its changes are dropped", errno);
        std::remove(temporary.c_str());
        // What was not saved is not there: the next access loads the hive as it was saved.
        hive.loaded = false;
        return ErrorWriteFault;
    }
    // Takes over the new file's identity, so refresh() does not reload what this process just
    // wrote. If stat fails, the old values remain and lead to a reload.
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
    // Read once per process. If the file cannot be read the id stays empty, and that is kept as
    // well.
    if (!bootIdRead_) {
        std::ifstream file("/proc/sys/kernel/random/boot_id");
        std::getline(file, bootId_);
        bootIdRead_ = true;
    }
    return bootId_;
}

bool Store::simulateNewBoot() {
    Session session(*this);
    static int boots = 0;
    // The counter makes each id new: an id X becomes X-restart1, then X-restart1-restart2. Calling
    // bootId() first also marks the id as read, so the real one does not overwrite this.
    bootId_ = bootId() + "-restart" + std::to_string(++boots);
    for (int id = 0; id < HiveCount; ++id) {
        // Forces a reload although the file is unchanged; the reload then compares boots and drops
        // the volatile keys.
        hives_[id].loaded = false;
        // Loaded again in the new boot, and saved so, for the other processes too.
        std::uint32_t error = ErrorSuccess;
        if (session.hive(static_cast<HiveId>(id), error) == nullptr)
            return false;
        session.changed(static_cast<HiveId>(id));
    }
    return session.commit() == ErrorSuccess;
}

// Stored folded, as the queries fold their argument too. The match is on the full text: a subkey,
// or the same path with a trailing separator, is another entry.
void Store::denyKey(const std::u16string& path) {
    std::lock_guard guard(faultLock_);
    denied_.insert(foldCase(path));
}

void Store::hideKey(const std::u16string& path) {
    std::lock_guard guard(faultLock_);
    hidden_.insert(foldCase(path));
}

// Answers only whether the path was registered; refusing the access is up to the caller.
bool Store::isDenied(const std::u16string& path) {
    std::lock_guard guard(faultLock_);
    return denied_.count(foldCase(path)) != 0;
}

bool Store::isHidden(const std::u16string& path) {
    std::lock_guard guard(faultLock_);
    return hidden_.count(foldCase(path)) != 0;
}

void Store::lockValues(const std::u16string& path) {
    std::lock_guard guard(faultLock_);
    lockedValues_.insert(foldCase(path));
}

bool Store::valuesLocked(const std::u16string& path) {
    std::lock_guard guard(faultLock_);
    return lockedValues_.count(foldCase(path)) != 0;
}

// One switch for the whole store, not tied to a key.
void Store::setNotificationsFail(bool fail) {
    std::lock_guard guard(faultLock_);
    notificationsFail_ = fail;
}

bool Store::notificationsFail() {
    std::lock_guard guard(faultLock_);
    return notificationsFail_;
}

// One lock covers all four, so no query sees some faults cleared and others not.
void Store::clearFaults() {
    std::lock_guard guard(faultLock_);
    denied_.clear();
    hidden_.clear();
    lockedValues_.clear();
    notificationsFail_ = false;
}

} // namespace vx::os::linux_backend::registry
