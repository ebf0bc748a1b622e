/*
 * Queues pipe operations that cannot finish at once and completes them from the poller's
 * callbacks. start puts an operation on the pending list, watch offers its descriptor for polling,
 * and retry runs its attempt again when the descriptor is ready. It leaves the list when an
 * attempt finishes or cancelAll takes it out; both ways go through complete, which wakes the
 * waiters in result. The list and the records are guarded by the one mutex that pipeLock returns.
 */
#include "os/linux/OverlappedIo.h"

#include "os/Error.h"
#include "os/Event.h"
#include "os/linux/DescriptorPoller.h"

#include <condition_variable>
#include <list>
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
    // Borrowed from the caller: the record must stay in place until the operation finishes or is
    // cancelled.
    pipe::Overlapped* record = nullptr;
    Attempt attempt;
    std::shared_ptr<void> keepAlive;
};

struct IoState {
    std::mutex lock;
    std::condition_variable finished;
    std::list<Operation> pending;
    std::uint64_t nextId = 1;
    // Several operations may wait on one descriptor (a read and a write of one pipe): the poller
    // knows each by its id.
    DescriptorPoller poller{
        lock, [this](std::vector<DescriptorPoller::Watch>& watches) { watch(watches); },
        [this](const std::vector<DescriptorPoller::Ready>& ready) { retry(ready); }};

    // Never destroyed: the polling thread may still run while the process ends.
    static IoState& instance() {
        static IoState* state = new IoState;
        return *state;
    }

    // Writes the outcome and sets the event. Caller holds the lock.
    void complete(pipe::Overlapped& record, std::uint32_t status, std::uint32_t bytes) {
        record.internalHigh = bytes;
        record.internal = status;
        if (record.event != nullptr)
            setEvent(record.event);
        // All waiters share this condition variable, each waiting for its own record, so waking
        // just one could wake the wrong one.
        finished.notify_all();
    }

    void watch(std::vector<DescriptorPoller::Watch>& watches) const {
        for (const Operation& operation : pending)
            watches.push_back({operation.descriptor, operation.pollEvents, operation.id});
    }

    void retry(const std::vector<DescriptorPoller::Ready>& ready) {
        for (const DescriptorPoller::Ready& one : ready) {
            // Looked up by id because the operation may have been cancelled since the poll; then
            // nothing matches and the event is dropped.
            for (auto operation = pending.begin(); operation != pending.end(); ++operation) {
                if (operation->id != one.key)
                    continue;
                std::uint32_t status = 0;
                std::uint32_t bytes = 0;
                if (operation->attempt(status, bytes)) {
                    complete(*operation->record, status, bytes);
                    pending.erase(operation);
                }
                // Must leave the loop here, as erase has made the iterator invalid.
                break;
            }
        }
    }
};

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
        state.complete(record, status, bytes);
        return status;
    }
    state.poller.start();
    // The caller's lock keeps other threads from seeing the record marked pending before its
    // operation is on the list.
    record.internal = StatusPending;
    record.internalHigh = 0;
    state.pending.push_back(Operation{state.nextId++, owner, descriptor, pollEvents, &record,
                                      std::move(attempt), std::move(keepAlive)});
    state.poller.wake();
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
        state.complete(*operation->record, ErrorOperationAborted, 0);
        // Taken before the splice, after which the iterator belongs to the cancelled list. The
        // splice moves the node without destroying it, so its keepAlive outlasts the wait below.
        auto next = std::next(operation);
        cancelled.splice(cancelled.end(), state.pending, operation);
        operation = next;
    }
    if (cancelled.empty())
        return;
    // The polling thread may still be polling these descriptors, so whatever keeps them open has
    // to live until it has moved to a new set.
    state.poller.awaitNewSet(guard);
    // What the operations kept alive goes outside the lock: releasing a pipe takes it.
    guard.unlock();
    cancelled.clear();
}

bool isPending(const pipe::Overlapped& record) {
    // Takes the lock itself, so a caller already holding pipeLock() would deadlock; the same goes
    // for result.
    std::lock_guard guard(pipeLock());
    return record.internal == StatusPending;
}

std::uint32_t result(pipe::Overlapped& record, std::uint32_t& bytes, bool wait) {
    IoState& state = IoState::instance();
    std::unique_lock guard(state.lock);
    if (record.internal == StatusPending) {
        if (!wait)
            return ErrorIoIncomplete;
        // The condition is checked again on each wake-up, since any finished operation notifies.
        // Cancelling ends the wait too, with 995 and 0 bytes.
        state.finished.wait(guard, [&] { return record.internal != StatusPending; });
    }
    bytes = static_cast<std::uint32_t>(record.internalHigh);
    return static_cast<std::uint32_t>(record.internal);
}

} // namespace vx::os::linux_backend::overlapped
