#include "os/SharedMemory.h"

#include "os/Error.h"
#include "os/linux/HandleTable.h"
#include "os/linux/SharedMemoryNames.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::os {

namespace {

// Windows ends a mapping when its last handle closes, and a name nobody holds opens a new,
// zero-filled mapping. POSIX objects outlive their users, so every holder keeps a shared lock on
// its descriptor: an opener that can take the lock exclusively is alone and starts the object
// afresh (also after holders crashed), and the last closer removes the name. One machine-wide
// guard file serialises these decisions, so no opener meets a half-reset or half-removed object.
constexpr const char* GuardName = "/vextrel-shm.guard";

std::mutex prefixLock;
std::string namePrefix = "vextrel-";

std::uint32_t win32ErrorOf(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return ErrorAccessDenied;
    case ENOENT:
        return ErrorFileNotFound;
    case ENOMEM:
    case ENOSPC:
        return ErrorNotEnoughMemory;
    case ENAMETOOLONG:
    case EINVAL:
        return ErrorInvalidName;
    case EMFILE:
    case ENFILE:
        return ErrorNotEnoughMemory;
    default:
        return ErrorGenFailure;
    }
}

void setErrorFromErrno() {
    setLastError(win32ErrorOf(errno));
}

std::string posixName(const std::string& name) {
    static const std::string global = "Global\\";
    static const std::string local = "Local\\";
    std::string plain = name;
    if (plain.compare(0, global.size(), global) == 0)
        plain.erase(0, global.size());
    else if (plain.compare(0, local.size(), local) == 0)
        plain.erase(0, local.size());
    std::lock_guard guard(prefixLock);
    return "/" + namePrefix + plain;
}

class GuardLock {
public:
    GuardLock() {
        fd_ = ::shm_open(GuardName, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0)
            fd_ = ::shm_open(GuardName, O_RDONLY | O_CLOEXEC, 0);
        if (fd_ < 0)
            return;
        // Other users must be able to take the same guard.
        ::fchmod(fd_, 0666);
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~GuardLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    GuardLock(const GuardLock&) = delete;
    GuardLock& operator=(const GuardLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

class MappingObject : public linux_backend::KernelObject {
public:
    MappingObject(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    ~MappingObject() override {
        GuardLock guard;
        if (guard.held() && ::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            ::shm_unlink(name_.c_str());
        ::close(fd_);
    }

    int fd() const { return fd_; }

private:
    int fd_;
    std::string name_;
};

} // namespace

namespace sharedmemory {

Mapping createMapping(const std::string& name, std::uint64_t size, bool) {
    const std::string posix = posixName(name);
    if (name.empty() || posix.find('/', 1) != std::string::npos) {
        setLastError(ErrorInvalidName);
        return {};
    }
    // A backslash after the namespace would name an object directory, which does not exist.
    if (posix.find('\\') != std::string::npos) {
        setLastError(ErrorPathNotFound);
        return {};
    }
    GuardLock guard;
    if (!guard.held()) {
        setErrorFromErrno();
        return {};
    }
    const int fd = ::shm_open(posix.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        setErrorFromErrno();
        return {};
    }
    Mapping mapping;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds the object: whatever it holds is left by holders that are gone.
        if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0 ||
            ::fchmod(fd, 0600) != 0) {
            setErrorFromErrno();
            ::close(fd);
            return {};
        }
    } else {
        mapping.openedExisting = true;
    }
    // Under the guard nobody else tries the exclusive lock, so this conversion cannot be raced.
    ::flock(fd, LOCK_SH);
    mapping.handle = linux_backend::registerHandle(std::make_shared<MappingObject>(fd, posix));
    return mapping;
}

bool grantConsoleUser(Handle mapping, bool writable) {
    const auto object = linux_backend::lookupHandleAs<MappingObject>(mapping);
    if (!object)
        return false;
    struct stat status {};
    if (::fstat(object->fd(), &status) != 0) {
        setErrorFromErrno();
        return false;
    }
    const mode_t added = writable ? 0066 : 0044;
    if (::fchmod(object->fd(), (status.st_mode & 0777) | added) != 0) {
        setErrorFromErrno();
        return false;
    }
    return true;
}

void* mapView(Handle mapping, std::uint64_t size) {
    const auto object = linux_backend::lookupHandleAs<MappingObject>(mapping);
    if (!object)
        return nullptr;
    struct stat status {};
    if (::fstat(object->fd(), &status) != 0) {
        setErrorFromErrno();
        return nullptr;
    }
    if (size == 0 || static_cast<std::uint64_t>(status.st_size) < size) {
        setLastError(ErrorAccessDenied);
        return nullptr;
    }
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, object->fd(), 0);
    if (view == MAP_FAILED) {
        setErrorFromErrno();
        return nullptr;
    }
    return view;
}

bool unmapView(void* view, std::uint64_t size) {
    if (::munmap(view, size) != 0) {
        setLastError(ErrorInvalidParameter);
        return false;
    }
    return true;
}

} // namespace sharedmemory

namespace linux_backend {

void setSharedMemoryNamePrefix(const std::string& prefix) {
    std::lock_guard guard(prefixLock);
    namePrefix = "vextrel-" + prefix;
}

} // namespace linux_backend

} // namespace vx::os
