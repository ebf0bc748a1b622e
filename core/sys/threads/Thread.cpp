#include "core/sys/threads/Thread.h"

#include "core/sys/errors/ErrorHandlers.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/IWaitable.h"
#include "core/sys/threads/ThreadSanitizer.h"
#include "os/Error.h"
#include "os/Handle.h"
#include "os/Security.h"
#include "os/Thread.h"
#include "os/Wait.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace vx::sys {

namespace {

enum : std::int32_t { NoThread = 0, Suspended = 1, Started = 2 };

std::uint32_t nameSlot() {
    static std::once_flag once;
    static std::uint32_t slot = os::TlsOutOfIndexes;
    std::call_once(once, [] { slot = os::allocateTlsSlot(); });
    return slot;
}

} // namespace

struct Thread::Impl {
    std::int32_t state = NoThread;
    os::OwnedHandle handle;
    std::uint32_t threadId = 0;
    std::string name;

    // Written by the thread before it ends, read by the owner.
    mutable std::mutex failureLock;
    bool failed = false;
    std::string failure;

    bool create(Thread* thread) {
        if (state != NoThread)
            return state == Suspended;
        {
            std::lock_guard guard(failureLock);
            failed = false;
            failure.clear();
        }
        handle.reset(os::createSuspendedThread(&Thread::startRoutine, thread, threadId));
        if (handle.get() == nullptr)
            return false;
        VX_LOG_AT(*thread, Logger::Verbose) << "created thread " << name << " with id " << threadId;
        copyCallerToken();
        state = Suspended;
        return true;
    }

    // A thread made by one that impersonates a user runs as that user from its start; one made
    // by a thread that does not runs under the process's token. Failures leave it at that.
    void copyCallerToken() const {
        os::security::OwnedToken own;
        if (!os::security::openThreadToken(own.receive())) {
            static_cast<void>(own.release()); // nothing was opened
            return;
        }
        os::security::OwnedToken duplicate;
        if (os::security::duplicateImpersonationToken(own.get(), duplicate.receive()))
            os::setThreadToken(handle.get(), duplicate.get());
    }

    // True while the platform thread has not ended.
    bool alive() const { return os::waitForSingleObject(handle.get(), 0) == os::WaitTimeout; }

    void release() {
        handle.reset();
        state = NoThread;
    }
};

Thread::Thread() : impl_(std::make_unique<Impl>()) {
    impl_->name = getName() + ":" + getContext();
    if (!impl_->create(this))
        throw SystemError(PlatformCallFailed, os::lastError());
}

Thread::Thread(const std::string& name) : Thread() {
    setName(name);
}

Thread::~Thread() {
    if (impl_->state == Suspended)
        os::cancelSuspendedThread(impl_->handle.get());
    if (impl_->state != NoThread)
        impl_->release();
}

bool Thread::start() {
    if (impl_->state == NoThread && !impl_->create(this))
        return false;
    if (impl_->state == Suspended) {
        if (!os::resumeThread(impl_->handle.get()))
            return false;
        impl_->state = Started;
    }
    return impl_->alive();
}

bool Thread::join(std::uint32_t timeoutMicroseconds) {
    if (impl_->state != Started)
        return true;
    if (impl_->alive() &&
        os::waitForSingleObject(impl_->handle.get(), waitMilliseconds(timeoutMicroseconds)) !=
            os::WaitObject0 &&
        impl_->alive())
        return false;
    impl_->release();
    return true;
}

bool Thread::isRunning() const {
    return impl_->state == Started && impl_->alive();
}

bool Thread::hasFailed() const {
    std::lock_guard guard(impl_->failureLock);
    return impl_->failed;
}

std::string Thread::getFailure() const {
    std::lock_guard guard(impl_->failureLock);
    return impl_->failure;
}

const std::string& Thread::getThreadName() const {
    return impl_->name;
}

std::uint32_t Thread::getThreadId() const {
    return impl_->threadId;
}

bool Thread::platformPriorityOf(std::int32_t level, int& priority) {
    static constexpr int priorities[] = {-15, -2, -1, 0, 1, 2, 15};
    if (level < 0 || level > 6)
        return false;
    priority = priorities[level];
    return true;
}

void Thread::setCurrentPriority(std::int32_t level) {
    int priority = 0;
    if (platformPriorityOf(level, priority))
        os::setCurrentThreadPriority(priority);
}

std::string Thread::currentName() {
    const auto* name = static_cast<const char*>(os::tlsValue(nameSlot()));
    return name == nullptr ? std::string() : std::string(name);
}

void Thread::setCurrentName(const char* name) {
    const std::uint32_t slot = nameSlot();
    delete[] static_cast<char*>(os::tlsValue(slot));
    char* copy = nullptr;
    if (name != nullptr) {
        const std::size_t length = std::strlen(name);
        copy = new char[length + 1]();
        std::memcpy(copy, name, length);
    }
    os::setTlsValue(slot, copy);
}

std::uint32_t Thread::startRoutine(void* parameter) {
    auto* thread = static_cast<Thread*>(parameter);
    Impl& impl = *thread->impl_;
    setCurrentName(impl.name.c_str());
    os::setCurrentThreadDebuggerName(impl.name);
    VX_LOG_AT(*thread, Logger::Verbose) << "thread " << impl.name << " starts";
    try {
        os::attachToDesktop();
    } catch (...) {
        VX_LOG_AT(*thread, Logger::Error)
            << "thread " << impl.name << " has no desktop: " << describeCurrentException();
    }
    try {
        thread->run();
    } catch (...) {
        // The thread ends failed instead of the process: its owner sees it through
        // isRunning() and hasFailed(). The line and the dump are what the process-ending path
        // would leave.
        std::string description = "unknown exception";
        try {
            description = describeCurrentException();
            VX_LOG_AT(*thread, Logger::Fatal)
                << "thread " << impl.name << " ended by an exception: " << description;
            dumpOnFirstFailure(*thread);
        } catch (...) {
            // The failure is still recorded below for the owner to see.
        }
        std::lock_guard guard(impl.failureLock);
        impl.failed = true;
        impl.failure = description;
    }
    setCurrentName(nullptr);
    return 0;
}

std::int32_t atomicAdd(std::int32_t* counter, std::int32_t amount) {
    return std::atomic_ref<std::int32_t>(*counter).fetch_add(amount);
}

void memoryBarrier() {
    if constexpr (underThreadSanitizer) {
        // The thread sanitizer does not model fences; a locked add on a shared dummy is the same
        // fence on this processor and one it understands.
        static std::atomic<std::int32_t> dummy{0};
        dummy.fetch_add(1, std::memory_order_seq_cst);
    } else {
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
}

} // namespace vx::sys
