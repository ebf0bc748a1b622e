#include "os/linux/OverlappedIo.h"

#include "os/Error.h"
#include "os/Event.h"

#include <condition_variable>
#include <list>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vx::os::linux_backend::overlapped {

namespace {

constexpr std::uintptr_t StatusPending = 0x103;
constexpr std::uint32_t ErrorOperationAborted = 995;

struct Operation {
    std::uint64_t id = 0;
    const void* owner = nullptr;
    int descriptor = -1;
    short pollEvents = 0;
    pipe::Overlapped* record = nullptr;
    Attempt attempt;
    std::shared_ptr<void> keepAlive;
};

struct IoState {
    std::mutex lock;
    std::condition_variable finished;
    std::condition_variable polled;
    std::list<Operation> pending;
    std::uint64_t nextId = 1;
    int wake = -1;
    bool started = false;
    bool polling = false;
    std::uint64_t generation = 0;
    std::uint64_t pollingGeneration = 0;

    // Never destroyed: the polling thread may still run while the process ends.
    static IoState& instance() {
        static IoState* state = new IoState;
        return *state;
    }

    void ring() const {
        const std::uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }
};

// Writes the outcome and sets the event. Caller holds the lock.
void complete(IoState& state, pipe::Overlapped& record, std::uint32_t status, std::uint32_t bytes) {
    record.internalHigh = bytes;
    record.internal = status;
    if (record.event != nullptr)
        setEvent(record.event);
    state.finished.notify_all();
}

void run(IoState& state) {
    std::vector<pollfd> descriptors;
    std::vector<std::uint64_t> ids;
    std::unique_lock guard(state.lock);
    for (;;) {
        descriptors.assign(1, pollfd{state.wake, POLLIN, 0});
        ids.assign(1, 0);
        for (const Operation& operation : state.pending) {
            descriptors.push_back(pollfd{operation.descriptor, operation.pollEvents, 0});
            ids.push_back(operation.id);
        }
        state.polling = true;
        state.pollingGeneration = state.generation;
        guard.unlock();
        const int ready = ::poll(descriptors.data(), descriptors.size(), -1);
        guard.lock();
        state.polling = false;
        state.polled.notify_all();
        if (ready <= 0)
            continue;
        if ((descriptors[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            (void)!::read(state.wake, &count, sizeof count);
        }
        for (std::size_t i = 1; i < descriptors.size(); ++i) {
            if (descriptors[i].revents == 0)
                continue;
            for (auto operation = state.pending.begin(); operation != state.pending.end();
                 ++operation) {
                if (operation->id != ids[i])
                    continue;
                std::uint32_t status = 0;
                std::uint32_t bytes = 0;
                if (operation->attempt(status, bytes)) {
                    complete(state, *operation->record, status, bytes);
                    state.pending.erase(operation);
                }
                break;
            }
        }
    }
}

} // namespace

std::mutex& pipeLock() {
    return IoState::instance().lock;
}

std::uint32_t start(const void* owner, int descriptor, short pollEvents, pipe::Overlapped& record,
                    Attempt attempt, std::shared_ptr<void> keepAlive) {
    IoState& state = IoState::instance();
    std::uint32_t status = 0;
    std::uint32_t bytes = 0;
    if (attempt(status, bytes)) {
        complete(state, record, status, bytes);
        return status;
    }
    if (!state.started) {
        state.wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        std::thread(run, std::ref(state)).detach();
        state.started = true;
    }
    record.internal = StatusPending;
    record.internalHigh = 0;
    state.pending.push_back(Operation{state.nextId++, owner, descriptor, pollEvents, &record,
                                      std::move(attempt), std::move(keepAlive)});
    state.ring();
    return ErrorIoPending;
}

void cancelAll(const void* owner) {
    IoState& state = IoState::instance();
    std::list<Operation> cancelled;
    std::unique_lock guard(state.lock);
    for (auto operation = state.pending.begin(); operation != state.pending.end();) {
        if (operation->owner != owner) {
            ++operation;
            continue;
        }
        complete(state, *operation->record, ErrorOperationAborted, 0);
        auto next = std::next(operation);
        cancelled.splice(cancelled.end(), state.pending, operation);
        operation = next;
    }
    if (cancelled.empty() || !state.started)
        return;
    ++state.generation;
    state.ring();
    state.polled.wait(
        guard, [&] { return !state.polling || state.pollingGeneration >= state.generation; });
    // What the operations kept alive goes outside the lock: releasing a pipe takes it.
    guard.unlock();
    cancelled.clear();
}

bool isPending(const pipe::Overlapped& record) {
    std::lock_guard guard(pipeLock());
    return record.internal == StatusPending;
}

std::uint32_t result(pipe::Overlapped& record, std::uint32_t& bytes, bool wait) {
    IoState& state = IoState::instance();
    std::unique_lock guard(state.lock);
    if (record.internal == StatusPending) {
        if (!wait)
            return ErrorIoIncomplete;
        state.finished.wait(guard, [&] { return record.internal != StatusPending; });
    }
    bytes = static_cast<std::uint32_t>(record.internalHigh);
    return static_cast<std::uint32_t>(record.internal);
}

} // namespace vx::os::linux_backend::overlapped
