/*
 * Builds named mutexes that work across processes from advisory file locks. Each handle opens two
 * files for its name: a shared lock on one shows that the name is in use, and an exclusive lock on
 * the other is ownership. Ownership belongs to the handle's object, not to a thread, and is
 * counted, so each successful wait needs its own release.
 */
#include "os/Mutex.h"

#include "os/Error.h"
#include "os/linux/HandleTable.h"
#include "os/linux/SystemRoot.h"
#include "os/linux/Utf8Names.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace vx::os::mutex {

namespace {

constexpr std::uint32_t MutexErrorNotOwner = 288;

struct MutexObject : linux_backend::KernelObject {
    int nameFd = -1;
    int ownerFd = -1;
    // The lock on ownerFd is held exactly while this is above zero.
    std::uint32_t ownedCount = 0;
    ~MutexObject() override {
        if (ownedCount != 0)
            ::flock(ownerFd, LOCK_UN);
        if (ownerFd >= 0)
            ::close(ownerFd);
        // Closing drops the shared lock; once the last handle's is gone, the next create finds the
        // name new, although the files stay on disk.
        if (nameFd >= 0)
            ::close(nameFd);
    }
};

// A file name for any mutex name: its UTF-8 bytes in hexadecimal.
std::string mutexFileName(const std::wstring& name) {
    static const char digits[] = "0123456789abcdef";
    std::string file;
    // "A/" becomes "412f", so a separator in the name cannot alter the path.
    for (const unsigned char c : linux_backend::utf8Name(name)) {
        file.push_back(digits[c >> 4]);
        file.push_back(digits[c & 15]);
    }
    return file;
}

// Only the step from 0 to 1 takes the file lock; a repeated call on an owning handle just raises
// the count. It never blocks.
bool tryOwn(MutexObject& mutex) {
    if (mutex.ownedCount == 0 && ::flock(mutex.ownerFd, LOCK_EX | LOCK_NB) != 0)
        return false;
    ++mutex.ownedCount;
    return true;
}

} // namespace

Handle create(const std::wstring& name, bool initialOwner, bool& alreadyExisted) {
    const std::string folder = linux_backend::systemRoot() + "/mutexes";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string base = folder + "/" + mutexFileName(name);
    auto mutex = std::make_shared<MutexObject>();
    mutex->nameFd = ::open((base + ".name").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    mutex->ownerFd = ::open((base + ".owner").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // If just one file opened, the destructor closes it on return.
    if (mutex->nameFd < 0 || mutex->ownerFd < 0) {
        setLastError(ErrorAccessDenied);
        return nullptr;
    }
    // An exclusive lock succeeds only while no other handle holds the name; every handle then
    // keeps a shared one.
    alreadyExisted = ::flock(mutex->nameFd, LOCK_EX | LOCK_NB) != 0;
    ::flock(mutex->nameFd, LOCK_SH);
    // An existing mutex is not taken even when initialOwner is set; the caller has to wait for it.
    if (initialOwner && !alreadyExisted)
        tryOwn(*mutex);
    setLastError(alreadyExisted ? ErrorAlreadyExists : ErrorSuccess);
    return linux_backend::registerHandle(mutex);
}

std::uint32_t wait(Handle handle, std::uint32_t timeoutMilliseconds) {
    const auto mutex = linux_backend::lookupHandleAs<MutexObject>(handle);
    if (!mutex) {
        setLastError(ErrorInvalidHandle);
        return 0xFFFFFFFF;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    // The attempt comes before the deadline check, so a timeout of 0 still tries once. 0xFFFFFFFF
    // never expires.
    while (!tryOwn(*mutex)) {
        if (timeoutMilliseconds != 0xFFFFFFFF && std::chrono::steady_clock::now() >= deadline)
            return ErrorWaitTimeout;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

bool release(Handle handle) {
    const auto mutex = linux_backend::lookupHandleAs<MutexObject>(handle);
    if (!mutex || mutex->ownedCount == 0) {
        setLastError(mutex ? MutexErrorNotOwner : ErrorInvalidHandle);
        return false;
    }
    // After two waits the first release leaves the count at 1 and the lock held; the second frees
    // it.
    if (--mutex->ownedCount == 0)
        ::flock(mutex->ownerFd, LOCK_UN);
    return true;
}

} // namespace vx::os::mutex
