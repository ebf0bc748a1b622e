/*
 * Runs thread entries on detached platform threads that first stop at a gate, and maps priorities
 * and TLS slots to Linux calls. createSuspendedThread starts the thread, waits until it has
 * published its id and then registers the handle. The gate opens once, by resuming, cancelling or
 * closing the handle, and a token has to be set before that. A resumed thread impersonates its
 * token, if any, runs the entry and then signals its end through an eventfd that waits can poll.
 */
#include "os/Thread.h"

#include "os/Error.h"
#include "os/Security.h"
#include "os/linux/ErrnoError.h"
#include "os/linux/SuspendedThreads.h"
#include "os/linux/WaitableObject.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace vx::os {

namespace linux_backend {
namespace {

// The threads waiting at their gate.
std::atomic<std::size_t> suspendedThreads{0};

// A platform thread that waits at its gate until it is resumed or cancelled. The thread holds a
// reference of its own, so the object stays until the thread has ended; closing its one handle
// before it was resumed cancels it.
class ThreadObject final : public WaitableObject {
public:
    enum class Gate { Suspended, Resumed, Cancelled };

    ThreadObject(ThreadEntry entry, void* parameter, int endedDescriptor)
        : entry_(entry), parameter_(parameter), endedFd_(endedDescriptor) {
        ++suspendedThreads;
    }
    ~ThreadObject() override {
        if (gate_ == Gate::Suspended) // its thread was never made
            --suspendedThreads;
        ::close(endedFd_);
        if (token_ != nullptr)
            closeHandle(token_);
    }

    int pollDescriptor() const override { return endedFd_; }
    // Nothing is consumed, so every wait after the thread's end succeeds. The acquire pairs with
    // the release in body: a waiter also sees what the entry wrote.
    bool tryAcquire() override { return ended_.load(std::memory_order_acquire); }
    Signal acquireWithoutPoll() override { return tryAcquire() ? Signal::Taken : Signal::Absent; }

    // Opens the gate once; false when it was opened before.
    bool open(Gate gate) {
        std::lock_guard guard(lock_);
        if (gate_ != Gate::Suspended)
            return false;
        gate_ = gate;
        // Uncounts the object once; the destructor does it instead when the gate never opened.
        --suspendedThreads;
        changed_.notify_all();
        return true;
    }

    // After a resume this open is refused, so closing the handle of a running thread leaves it
    // running.
    void handleClosed() override { open(Gate::Cancelled); }

    // Takes a copy of the token, which the thread impersonates before its entry runs.
    bool setToken(security::Token token) {
        std::lock_guard guard(lock_);
        if (gate_ != Gate::Suspended) {
            setLastError(ErrorInvalidHandle);
            return false;
        }
        security::Token copy = nullptr;
        // The copy is made before the old token is closed, so a failed duplication keeps the
        // earlier one.
        if (!security::duplicateImpersonationToken(token, copy))
            return false;
        if (token_ != nullptr)
            closeHandle(token_);
        token_ = copy;
        return true;
    }

    // Blocks until the new thread has reached body; zero marks an id not yet published.
    std::uint32_t waitForId() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return id_ != 0; });
        return id_;
    }

    void body() {
        Gate gate;
        security::Token token = nullptr;
        {
            std::unique_lock guard(lock_);
            id_ = static_cast<std::uint32_t>(::gettid());
            changed_.notify_all();
            changed_.wait(guard, [this] { return gate_ != Gate::Suspended; });
            gate = gate_;
            // The token can be used after the lock is released: setToken refuses changes once the
            // gate is open, and the destructor cannot close it while this thread holds its
            // reference.
            token = token_;
        }
        if (gate == Gate::Resumed) {
            if (token != nullptr)
                security::impersonateLoggedOnUser(token);
            entry_(parameter_);
        }
        // The flag is set before the write wakes pollers, or a woken waiter could still find
        // tryAcquire false. A cancelled thread comes here too, so waits on it also end.
        ended_.store(true, std::memory_order_release);
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(endedFd_, &one, sizeof one);
    }

private:
    ThreadEntry entry_;
    void* parameter_;
    int endedFd_;
    std::mutex lock_;
    std::condition_variable changed_;
    Gate gate_ = Gate::Suspended;
    std::uint32_t id_ = 0;
    security::Token token_ = nullptr;
    std::atomic<bool> ended_{false};
};

// Moves the reference from the heap to this stack, where it keeps the object alive through body
// even when the handle is closed meanwhile.
void* threadStart(void* argument) {
    std::shared_ptr<ThreadObject>* reference =
        static_cast<std::shared_ptr<ThreadObject>*>(argument);
    std::shared_ptr<ThreadObject> thread = std::move(*reference);
    delete reference;
    thread->body();
    return nullptr;
}

// The relative priority this thread last set successfully, 0 until then.
thread_local int recordedPriority = 0;

// Windows' relative priorities as nice values of the calling thread.
bool niceValueOf(int priority, int& nice) {
    switch (priority) {
    case -15:
        nice = 19;
        return true;
    case -2:
        nice = 10;
        return true;
    case -1:
        nice = 5;
        return true;
    case 0:
        nice = 0;
        return true;
    case 1:
        nice = -5;
        return true;
    case 2:
        nice = -10;
        return true;
    case 15:
        nice = -20;
        return true;
    default:
        return false;
    }
}

} // namespace

std::size_t suspendedThreadCount() {
    return suspendedThreads.load();
}

} // namespace linux_backend

Handle createSuspendedThread(ThreadEntry entry, void* parameter, std::uint32_t& threadId) {
    using linux_backend::ThreadObject;
    const int ended = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (ended < 0) {
        setLastError(linux_backend::win32ErrorOf(errno));
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>(entry, parameter, ended);
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // pthread_create passes on a single raw pointer, so the shared reference travels on the heap.
    // threadStart frees it, or the error path below when no thread was made.
    auto* reference = new std::shared_ptr<ThreadObject>(thread);
    pthread_t platformThread;
    const int error =
        ::pthread_create(&platformThread, &attributes, linux_backend::threadStart, reference);
    ::pthread_attr_destroy(&attributes);
    // pthread_create returns its error instead of setting errno. Leaving here destroys the object
    // with its gate still Suspended, which takes it out of the count again.
    if (error != 0) {
        delete reference;
        setLastError(linux_backend::win32ErrorOf(error));
        return nullptr;
    }
    // The caller gets the id before the entry can run, since the gate cannot be opened without the
    // handle.
    threadId = thread->waitForId();
    return linux_backend::registerHandle(std::move(thread));
}

bool resumeThread(Handle thread) {
    const auto object = linux_backend::lookupHandleAs<linux_backend::ThreadObject>(thread);
    if (!object) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    // Resuming a running thread is allowed and changes nothing, as ResumeThread of a thread
    // whose suspend count is zero.
    object->open(linux_backend::ThreadObject::Gate::Resumed);
    return true;
}

bool setThreadToken(Handle thread, security::Token token) {
    const auto object = linux_backend::lookupHandleAs<linux_backend::ThreadObject>(thread);
    if (!object) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    return object->setToken(token);
}

bool cancelSuspendedThread(Handle thread) {
    const auto object = linux_backend::lookupHandleAs<linux_backend::ThreadObject>(thread);
    // Unlike in resumeThread, a gate opened before is a failure here: a resumed thread can no
    // longer be kept from its entry.
    if (!object || !object->open(linux_backend::ThreadObject::Gate::Cancelled)) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    return true;
}

std::uint32_t currentThreadId() {
    return static_cast<std::uint32_t>(::gettid());
}

std::uint32_t currentProcessId() {
    return static_cast<std::uint32_t>(::getpid());
}

// On Linux PRIO_PROCESS with a thread id changes that thread alone. Priority 2 becomes nice -10,
// for example, while 3 has no mapping and fails with ErrorInvalidParameter before anything
// changes.
bool setCurrentThreadPriority(int priority) {
    int nice = 0;
    if (!linux_backend::niceValueOf(priority, nice)) {
        setLastError(ErrorInvalidParameter);
        return false;
    }
    // Without the right to lower the nice value (CAP_SYS_NICE, RLIMIT_NICE) a thread cannot
    // raise its priority again, and then keeps the priority it has.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice) != 0) {
        setLastError(linux_backend::win32ErrorOf(errno));
        return false;
    }
    linux_backend::recordedPriority = priority;
    return true;
}

int currentThreadPriority() {
    return linux_backend::recordedPriority;
}

// Linux takes at most 15 bytes and a terminating null and refuses a longer name outright, hence
// the cut.
void setCurrentThreadDebuggerName(const std::string& name) {
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

void attachToDesktop() {}

// No destructor is registered with the key, so whatever a thread stores must be released by its
// users.
std::uint32_t allocateTlsSlot() {
    pthread_key_t key;
    if (::pthread_key_create(&key, nullptr) != 0) {
        setLastError(ErrorNotEnoughMemory);
        return TlsOutOfIndexes;
    }
    return static_cast<std::uint32_t>(key);
}

void* tlsValue(std::uint32_t slot) {
    // Null may also be a stored value, so the last error is cleared as TlsGetValue does on
    // success.
    setLastError(ErrorSuccess);
    return ::pthread_getspecific(static_cast<pthread_key_t>(slot));
}

bool setTlsValue(std::uint32_t slot, void* value) {
    if (::pthread_setspecific(static_cast<pthread_key_t>(slot), value) != 0) {
        setLastError(ErrorInvalidParameter);
        return false;
    }
    return true;
}

bool freeTlsSlot(std::uint32_t slot) {
    if (::pthread_key_delete(static_cast<pthread_key_t>(slot)) != 0) {
        setLastError(ErrorInvalidParameter);
        return false;
    }
    return true;
}

} // namespace vx::os
