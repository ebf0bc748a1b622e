// Named events across processes.
//
// The state of a named event lives in a shared-memory segment: a process-shared robust mutex,
// the reset mode, the state, and the processes that have the event open. Each process keeps one
// object per name, whose eventfd is its doorbell: readable whenever the event may be set, so
// that the event waits together with everything else the process polls. Whoever sets the event
// rings the doorbell of every process in the list; its own directly, the others through their
// relay, one datagram socket and thread per process that rings the local doorbell named in the
// datagram. A doorbell is emptied only by a waiter that found the state reset, under the
// segment's lock, so a ring can be early or spurious but never lost.
//
// Segments are named "/vextrel-event-<escaped name>" (/dev/shm) and removed when the last process
// closes the event; one left behind by a crashed process is reused by the next that opens the
// name (the lock is robust).

#include "os/Error.h"
#include "os/linux/ErrnoError.h"
#include "os/linux/EventObject.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <random>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace vx::os::linux_backend {

namespace {

constexpr std::uint32_t ReadyMagic = 0x56784576; // "VxEv"
constexpr std::size_t MaxProcesses = 64;

struct ProcessAddress {
    std::int32_t pid = 0;
    std::uint32_t reserved = 0;
    std::uint64_t token = 0;
};

struct SharedState {
    std::atomic<std::uint32_t> ready;
    std::uint32_t manualReset;
    pthread_mutex_t lock;
    std::uint32_t signalled;
    // Set, under the lock, by the last process that closed the event and unlinked the segment;
    // a process that mapped it in the meantime must create a new one.
    std::uint32_t dead;
    std::uint32_t processCount;
    ProcessAddress processes[MaxProcesses];
};

// Names of shared-memory segments have no "/" inside and at most 255 bytes: escape every byte
// outside a safe set, and replace overlong names by a hash of them.
std::string segmentNameOf(const std::string& name) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string escaped = "/vextrel-event-";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '_' || byte == '-' || byte == '.') {
            escaped += c;
        } else {
            escaped += '%';
            escaped += digits[byte >> 4];
            escaped += digits[byte & 15];
        }
    }
    if (escaped.size() <= 200)
        return escaped;
    std::uint64_t hash = 1469598103934665603ULL;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    std::string hashed = "/vextrel-event-#";
    for (int shift = 60; shift >= 0; shift -= 4)
        hashed += digits[(hash >> shift) & 15];
    return hashed + "-" + std::to_string(name.size());
}

void lockState(SharedState* state) {
    if (::pthread_mutex_lock(&state->lock) == EOWNERDEAD)
        ::pthread_mutex_consistent(&state->lock);
}

void unlockState(SharedState* state) {
    ::pthread_mutex_unlock(&state->lock);
}

void ring(int doorbell) {
    const std::uint64_t one = 1;
    // A full counter is rung already.
    [[maybe_unused]] const auto written = ::write(doorbell, &one, sizeof one);
}

void drain(int doorbell) {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(doorbell, &count, sizeof count);
}

sockaddr_un relayAddressOf(const ProcessAddress& process, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract socket name: it goes with the process, leaving nothing behind.
    const std::string name =
        "vextrel-event-relay-" + std::to_string(process.pid) + "-" + std::to_string(process.token);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

// Adds the process to the segment's list, dropping processes that are gone; false when the list
// is full. Lock held.
bool addProcess(SharedState* state, const ProcessAddress& self) {
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < state->processCount; ++i) {
        const ProcessAddress& process = state->processes[i];
        if (::kill(process.pid, 0) == 0 || errno != ESRCH)
            state->processes[kept++] = process;
    }
    state->processCount = kept;
    if (kept == MaxProcesses)
        return false;
    state->processes[state->processCount++] = self;
    return true;
}

class SharedEvent;

// The process's named events by segment name, and its relay. The registry itself is never
// destroyed, as events may be closed during static destruction; its relay thread is stopped then
// (also when the library is unloaded), so no ring can arrive in unloaded code.
struct Registry {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<SharedEvent>> events;
    ProcessAddress self;
    int relaySocket = -1;
    int sendSocket = -1;
    // Readable when the relay thread is to end.
    int relayWake = -1;
    pthread_t relayThread{};
    bool relayRunning = false;
    bool relayStopped = false;

    static Registry& instance() {
        static Registry* registry = new Registry;
        return *registry;
    }

    // Starts the relay once per process (again in a forked child). Called with the lock held.
    bool ensureRelay();
    // Ends the relay thread and closes its descriptors; no relay starts afterwards.
    void stopRelay();
    void relay();
    void ringLocal(const std::string& segmentName);
};

class SharedEvent final : public EventObject {
public:
    SharedEvent(std::string segmentName, SharedState* state, int doorbell)
        : segmentName_(std::move(segmentName)), state_(state), doorbell_(doorbell) {}

    ~SharedEvent() override {
        {
            Registry& registry = Registry::instance();
            std::lock_guard guard(registry.lock);
            const auto found = registry.events.find(segmentName_);
            if (found != registry.events.end() && found->second.expired())
                registry.events.erase(found);
        }
        lockState(state_);
        removeProcess(Registry::instance().self);
        if (state_->processCount == 0) {
            state_->dead = 1;
            ::shm_unlink(segmentName_.c_str());
        }
        unlockState(state_);
        ::munmap(state_, sizeof(SharedState));
        ::close(doorbell_);
    }

    int pollDescriptor() const override { return doorbell_; }

    bool set() override {
        std::vector<ProcessAddress> others;
        lockState(state_);
        const bool wasSet = state_->signalled != 0;
        state_->signalled = 1;
        if (!wasSet) {
            const ProcessAddress self = Registry::instance().self;
            for (std::uint32_t i = 0; i < state_->processCount; ++i) {
                if (state_->processes[i].pid != self.pid ||
                    state_->processes[i].token != self.token)
                    others.push_back(state_->processes[i]);
            }
        }
        unlockState(state_);
        // Whoever set it has rung every doorbell a wait watched then, or is about to; a wait
        // that came since read it set.
        if (wasSet)
            return true;
        // A wait of this process counts itself before it reads the state under the lock, so one
        // that read it reset is counted here and is rung; one that comes later reads it set.
        if (waiters_.load() > 0)
            ring(doorbell_);
        for (const ProcessAddress& other : others) {
            if (!notify(other)) {
                lockState(state_);
                removeProcess(other);
                unlockState(state_);
            }
        }
        return true;
    }

    // The doorbell is left as it is: a ring left over is spurious, and the next waiter that
    // finds the state reset empties it. A reset followed at once by a set and a wait that reads
    // the state (a transfer's completion record, reused transfer after transfer) then makes no
    // system call of its own.
    bool reset() override {
        lockState(state_);
        state_->signalled = 0;
        unlockState(state_);
        return true;
    }

    bool tryAcquire() override {
        lockState(state_);
        const bool wasSet = state_->signalled != 0;
        if (wasSet && state_->manualReset == 0)
            state_->signalled = 0;
        if (state_->signalled == 0)
            drain(doorbell_);
        unlockState(state_);
        return wasSet;
    }

    // The state in the segment is the truth; the doorbell only wakes poll. A taken signal of an
    // automatic event leaves its ring behind, spurious, for the next waiter to empty.
    Signal acquireWithoutPoll() override {
        lockState(state_);
        const bool wasSet = state_->signalled != 0;
        if (wasSet && state_->manualReset == 0)
            state_->signalled = 0;
        unlockState(state_);
        return wasSet ? Signal::Taken : Signal::Absent;
    }

    void countWaiter(int change) override { waiters_.fetch_add(change); }

    void wakeIfSignalled() override {
        lockState(state_);
        if (state_->signalled != 0)
            ring(doorbell_);
        unlockState(state_);
    }

    void ringDoorbell() { ring(doorbell_); }

private:
    void removeProcess(const ProcessAddress& process) {
        for (std::uint32_t i = 0; i < state_->processCount; ++i) {
            if (state_->processes[i].pid == process.pid &&
                state_->processes[i].token == process.token) {
                state_->processes[i] = state_->processes[--state_->processCount];
                return;
            }
        }
    }

    // False when the process is gone.
    bool notify(const ProcessAddress& process) {
        socklen_t length = 0;
        const sockaddr_un address = relayAddressOf(process, length);
        const int sendSocket = Registry::instance().sendSocket;
        while (::sendto(sendSocket, segmentName_.data(), segmentName_.size(), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&address), length) < 0) {
            if (errno == EINTR)
                continue;
            return errno != ECONNREFUSED && errno != ENOENT;
        }
        return true;
    }

    std::string segmentName_;
    SharedState* state_;
    int doorbell_;
    // The waits of this process now watching the event.
    std::atomic<int> waiters_{0};
};

void Registry::ringLocal(const std::string& segmentName) {
    std::shared_ptr<SharedEvent> event;
    {
        std::lock_guard guard(lock);
        const auto found = events.find(segmentName);
        if (found != events.end())
            event = found->second.lock();
    }
    if (event)
        event->ringDoorbell();
}

void closeRelayDescriptors(Registry& registry) {
    for (int* descriptor : {&registry.relaySocket, &registry.sendSocket, &registry.relayWake}) {
        if (*descriptor >= 0)
            ::close(*descriptor);
        *descriptor = -1;
    }
}

void Registry::relay() {
    char name[256];
    for (;;) {
        pollfd waits[2] = {{relaySocket, POLLIN, 0}, {relayWake, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents != 0)
            return;
        const ssize_t received = ::recv(relaySocket, name, sizeof name, MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return;
        }
        ringLocal(std::string(name, static_cast<std::size_t>(received)));
    }
}

void Registry::stopRelay() {
    bool join = false;
    {
        std::lock_guard guard(lock);
        relayStopped = true;
        if (relayRunning && self.pid == ::getpid()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(relayWake, &one, sizeof one);
            join = true;
        }
        relayRunning = false;
    }
    // Joined without the lock: the relay thread takes it to ring a doorbell.
    if (join)
        ::pthread_join(relayThread, nullptr);
    std::lock_guard guard(lock);
    closeRelayDescriptors(*this);
}

bool Registry::ensureRelay() {
    const std::int32_t pid = ::getpid();
    if (relayRunning && self.pid == pid)
        return true;
    if (relayStopped) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    if (relayRunning) {
        // A forked child: the relay thread and the parent's address stay with the parent.
        closeRelayDescriptors(*this);
        relayRunning = false;
        events.clear();
    }
    // Stops the relay at exit or when the library is unloaded, whichever comes first.
    static struct RelayStopper {
        ~RelayStopper() { Registry::instance().stopRelay(); }
    } stopper;
    ProcessAddress address;
    address.pid = pid;
    address.token =
        std::random_device{}() * 0x100000001ULL ^ static_cast<std::uint64_t>(::time(nullptr));
    relaySocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sendSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    relayWake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    socklen_t length = 0;
    const sockaddr_un bound = relayAddressOf(address, length);
    if (relaySocket < 0 || sendSocket < 0 || relayWake < 0 ||
        ::bind(relaySocket, reinterpret_cast<const sockaddr*>(&bound), length) != 0) {
        setLastError(win32ErrorOf(errno));
        closeRelayDescriptors(*this);
        return false;
    }
    // A peer whose relay is stalled must not hold the setter for long.
    const timeval sendLimit{1, 0};
    ::setsockopt(sendSocket, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    const int error = ::pthread_create(
        &relayThread, nullptr,
        [](void* registry) -> void* {
            static_cast<Registry*>(registry)->relay();
            return nullptr;
        },
        this);
    if (error != 0) {
        setLastError(win32ErrorOf(error));
        closeRelayDescriptors(*this);
        return false;
    }
    self = address;
    relayRunning = true;
    return true;
}

// Adds the process to the list of a live segment, in one critical section with the check that the
// segment is live: a segment whose last user closed it in between is unlinked, and joining it
// would leave this process apart from everyone who opens the name later. The doorbell is rung
// when the event is set. False (lastError() set) when the list is full; dead tells the caller to
// map the name again.
bool joinSegment(SharedState* state, const ProcessAddress& self, int doorbell, bool& dead) {
    lockState(state);
    dead = state->dead != 0;
    const bool added = !dead && addProcess(state, self);
    // Rung under the segment's lock: a setter that comes later rings it again, so none is missed.
    if (added && state->signalled != 0)
        ring(doorbell);
    unlockState(state);
    if (!dead && !added)
        setLastError(ErrorNotEnoughMemory);
    return added;
}

// Maps the segment of a name, creating it when absent, and adds the process to its list. Null
// with lastError() on failure.
SharedState* mapSegment(const std::string& segmentName, bool manualReset, bool initiallySet,
                        const ProcessAddress& self, int doorbell, bool& created) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        int fd = ::shm_open(segmentName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        created = fd >= 0;
        if (!created) {
            if (errno != EEXIST) {
                setLastError(win32ErrorOf(errno));
                return nullptr;
            }
            fd = ::shm_open(segmentName.c_str(), O_RDWR | O_CLOEXEC, 0);
            if (fd < 0) {
                if (errno == ENOENT)
                    continue; // unlinked in between: create it
                setLastError(win32ErrorOf(errno));
                return nullptr;
            }
            // The creator sizes the segment right after creating it.
            struct stat status {};
            for (int wait = 0; wait < 1000; ++wait) {
                if (::fstat(fd, &status) != 0 || status.st_size >= off_t(sizeof(SharedState)))
                    break;
                const timespec pause{0, 1000000};
                ::nanosleep(&pause, nullptr);
            }
            if (status.st_size < off_t(sizeof(SharedState))) {
                ::close(fd);
                setLastError(ErrorInvalidHandle);
                return nullptr;
            }
        } else if (::ftruncate(fd, sizeof(SharedState)) != 0) {
            setLastError(win32ErrorOf(errno));
            ::close(fd);
            ::shm_unlink(segmentName.c_str());
            return nullptr;
        }
        void* mapping =
            ::mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        const int mapError = errno;
        ::close(fd);
        if (mapping == MAP_FAILED) {
            setLastError(win32ErrorOf(mapError));
            if (created)
                ::shm_unlink(segmentName.c_str());
            return nullptr;
        }
        auto* state = static_cast<SharedState*>(mapping);
        if (created) {
            pthread_mutexattr_t attributes;
            ::pthread_mutexattr_init(&attributes);
            ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
            ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
            ::pthread_mutex_init(&state->lock, &attributes);
            ::pthread_mutexattr_destroy(&attributes);
            state->manualReset = manualReset ? 1 : 0;
            state->signalled = initiallySet ? 1 : 0;
            state->dead = 0;
            state->processCount = 0;
            // Nobody can take the lock before the segment is ready, so the creator is listed
            // before any other process can close the event.
            addProcess(state, self);
            if (initiallySet)
                ring(doorbell);
            state->ready.store(ReadyMagic, std::memory_order_release);
            return state;
        }
        for (int wait = 0;
             wait < 1000 && state->ready.load(std::memory_order_acquire) != ReadyMagic; ++wait) {
            const timespec pause{0, 1000000};
            ::nanosleep(&pause, nullptr);
        }
        if (state->ready.load(std::memory_order_acquire) != ReadyMagic) {
            ::munmap(state, sizeof(SharedState));
            setLastError(ErrorInvalidHandle);
            return nullptr;
        }
        bool dead = false;
        if (joinSegment(state, self, doorbell, dead))
            return state;
        ::munmap(state, sizeof(SharedState));
        if (!dead)
            return nullptr;
    }
    setLastError(ErrorGenFailure);
    return nullptr;
}

} // namespace

std::shared_ptr<EventObject> openSharedEvent(bool manualReset, bool initiallySet,
                                             const std::string& name, bool& existed) {
    const std::string segmentName = segmentNameOf(name);
    Registry& registry = Registry::instance();
    std::lock_guard guard(registry.lock);
    if (!registry.ensureRelay())
        return nullptr;
    const auto found = registry.events.find(segmentName);
    if (found != registry.events.end()) {
        if (std::shared_ptr<SharedEvent> event = found->second.lock()) {
            existed = true;
            return event;
        }
    }
    const int doorbell = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (doorbell < 0) {
        setLastError(win32ErrorOf(errno));
        return nullptr;
    }
    bool created = false;
    SharedState* state =
        mapSegment(segmentName, manualReset, initiallySet, registry.self, doorbell, created);
    if (state == nullptr) {
        ::close(doorbell);
        return nullptr;
    }
    auto event = std::make_shared<SharedEvent>(segmentName, state, doorbell);
    registry.events[segmentName] = event;
    existed = !created;
    return event;
}

} // namespace vx::os::linux_backend
