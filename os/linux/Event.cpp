#include "os/Event.h"

#include "os/Error.h"
#include "os/linux/ErrnoError.h"
#include "os/linux/EventObject.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vx::os {

namespace linux_backend {

std::uint32_t win32ErrorOf(int error) {
    switch (error) {
    case ENOENT:
        return ErrorFileNotFound;
    case EACCES:
    case EPERM:
        return ErrorAccessDenied;
    case EBADF:
        return ErrorInvalidHandle;
    case ENOMEM:
    case EMFILE:
    case ENFILE:
    case EAGAIN:
        return ErrorNotEnoughMemory;
    case EINVAL:
        return ErrorInvalidParameter;
    case ENAMETOOLONG:
        return ErrorInvalidName;
    case EEXIST:
        return ErrorAlreadyExists;
    default:
        return ErrorGenFailure;
    }
}

namespace {

// The eventfd counter is the state: above zero is set. Setting adds one, resetting reads it back
// to zero, and an automatic event is taken by the one waiter whose read succeeds.
class LocalEvent final : public EventObject {
public:
    LocalEvent(int descriptor, bool manualReset) : fd_(descriptor), manualReset_(manualReset) {}
    ~LocalEvent() override { ::close(fd_); }

    int pollDescriptor() const override { return fd_; }

    bool set() override {
        // Orders the setter's writes before the waiter's reads for the thread sanitizer too,
        // which does not see the order that the eventfd gives.
        published_.fetch_add(1, std::memory_order_release);
        const std::uint64_t one = 1;
        // A counter at its limit is set already.
        if (::write(fd_, &one, sizeof one) < 0 && errno != EAGAIN) {
            setLastError(win32ErrorOf(errno));
            return false;
        }
        return true;
    }

    bool reset() override {
        std::uint64_t count = 0;
        if (::read(fd_, &count, sizeof count) < 0 && errno != EAGAIN) {
            setLastError(win32ErrorOf(errno));
            return false;
        }
        return true;
    }

    bool tryAcquire() override {
        if (!manualReset_) {
            std::uint64_t count = 0;
            if (::read(fd_, &count, sizeof count) < 0)
                return false;
        }
        published_.load(std::memory_order_acquire);
        return true;
    }

private:
    int fd_;
    bool manualReset_;
    std::atomic<std::uint64_t> published_{0};
};

} // namespace

std::shared_ptr<EventObject> makeLocalEvent(bool manualReset, bool initiallySet) {
    const int descriptor = ::eventfd(initiallySet ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (descriptor < 0) {
        setLastError(win32ErrorOf(errno));
        return nullptr;
    }
    return std::make_shared<LocalEvent>(descriptor, manualReset);
}

} // namespace linux_backend

Handle createEvent(bool manualReset, bool initiallySet, const std::string& name) {
    bool existed = false;
    std::shared_ptr<linux_backend::EventObject> event =
        name.empty() ? linux_backend::makeLocalEvent(manualReset, initiallySet)
                     : linux_backend::openSharedEvent(manualReset, initiallySet, name, existed);
    if (!event)
        return nullptr;
    const Handle handle = linux_backend::registerHandle(std::move(event));
    setLastError(existed ? ErrorAlreadyExists : ErrorSuccess);
    return handle;
}

namespace {

class ObjectSwitch final : public EventSwitch {
public:
    explicit ObjectSwitch(std::shared_ptr<linux_backend::EventObject> object)
        : object_(std::move(object)) {}
    bool set() override { return object_ ? object_->set() : refuse(); }
    bool reset() override { return object_ ? object_->reset() : refuse(); }

private:
    static bool refuse() {
        setLastError(ErrorInvalidHandle);
        return false;
    }

    // Null for a handle that was no open event when the switch was made.
    std::shared_ptr<linux_backend::EventObject> object_;
};

} // namespace

std::unique_ptr<EventSwitch> makeEventSwitch(Handle event) {
    return std::make_unique<ObjectSwitch>(
        linux_backend::lookupHandleAs<linux_backend::EventObject>(event));
}

bool setEvent(Handle event) {
    const auto object = linux_backend::lookupHandleAs<linux_backend::EventObject>(event);
    if (!object) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    return object->set();
}

bool resetEvent(Handle event) {
    const auto object = linux_backend::lookupHandleAs<linux_backend::EventObject>(event);
    if (!object) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    return object->reset();
}

} // namespace vx::os
