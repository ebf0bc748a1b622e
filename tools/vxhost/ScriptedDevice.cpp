/*
 * Plays the host side of a USB device. Submitted transfers wait in a table keyed by a growing id
 * until their delay, their data and the scripted statuses let them end. Ending one moves its
 * bytes, fills in the core's completion record and signals its event, either on the device's own
 * thread or inside the call that made it ready. One lock per device guards the table, the queues
 * and the script. A registry of living devices, under a lock of its own, delays a device's
 * destruction while calls run on it; code that needs both locks takes the registry's first.
 */
#include "tools/vxhost/ScriptedDevice.h"

#include "os/Event.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <set>

namespace vx::host {

namespace scripted_device {

std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}

std::set<ScriptedDevice*>& livingDevices() {
    static std::set<ScriptedDevice*> devices;
    return devices;
}

// Raised under the registry's lock whenever a device's last call under way returns.
std::condition_variable& callsEnded() {
    static std::condition_variable ended;
    return ended;
}

// Ids are unique over all devices, so a pending id names one device, and they start at 1, so no
// transfer object is null.
std::uint64_t nextGlobalTransferId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}

// The object is the id itself in the shape of a pointer and must not be dereferenced. A stale one
// is simply not found, because ids are not handed out twice.
void* transferObject(std::uint64_t id) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
}

std::uint64_t transferId(void* transfer) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(transfer));
}

} // namespace scripted_device

ScriptedDevice::ScriptedDevice(DeviceScript script) : script_(std::move(script)) {
    {
        std::lock_guard guard(scripted_device::registryLock());
        scripted_device::livingDevices().insert(this);
    }
    worker_ = std::thread([this] { run(); });
}

ScriptedDevice::~ScriptedDevice() {
    {
        // No call begins on a device that has left, and those under way end before it goes.
        std::unique_lock registry(scripted_device::registryLock());
        // Leaving the set comes before the wait: a call is counted only on a device found there,
        // so from here on calls_ can only fall.
        scripted_device::livingDevices().erase(this);
        // The wait gives up the registry's lock while it sleeps; the ending calls need that lock
        // to count themselves out.
        scripted_device::callsEnded().wait(registry, [this] { return calls_ == 0; });
    }
    {
        std::unique_lock guard(lock_);
        // Set under the lock that run() holds from its check of this flag until it sleeps, so the
        // wake below cannot be lost between the two.
        stopping_ = true;
        // A device that leaves ends what is pending with the host's "gone", so that nobody
        // waits for it; its records are the core's again.
        endPendingAsRemoved(guard);
    }
    workerWake_.notify_all();
    worker_.join();
}

std::vector<std::vector<std::uint8_t>> ScriptedDevice::outTransfers(std::uint8_t endpoint) const {
    std::lock_guard guard(lock_);
    const auto found = out_.find(endpoint);
    return found == out_.end() ? std::vector<std::vector<std::uint8_t>>{} : found->second;
}

std::uint64_t ScriptedDevice::outBytes(std::uint8_t endpoint) const {
    std::lock_guard guard(lock_);
    const auto found = outBytes_.find(endpoint);
    return found == outBytes_.end() ? 0 : found->second;
}

void ScriptedDevice::pushIn(std::uint8_t endpoint, std::vector<std::uint8_t> message) {
    std::unique_lock guard(lock_);
    in_[endpoint].push_back(std::move(message));
    // A read already waiting on this endpoint takes the message here, on the caller's thread.
    completeReady(guard);
    workerWake_.notify_all();
}

// Has to be set before the submission with that number is made. A refused submission still uses up
// its number, while one made after unplug() does not.
void ScriptedDevice::refuseSubmission(std::uint64_t number, std::int32_t status) {
    std::lock_guard guard(lock_);
    refused_[number] = status;
}

void ScriptedDevice::failSubmission(std::uint64_t number, std::int32_t status) {
    std::lock_guard guard(lock_);
    failed_[number] = status;
}

// Only transfers pending now are released: the script's hold stays on, so later submissions are
// held again. A released read still waits until a message is queued for it.
void ScriptedDevice::releaseHeld() {
    std::unique_lock guard(lock_);
    const auto now = std::chrono::steady_clock::now();
    for (auto& [id, transfer] : pending_) {
        if (transfer.held) {
            transfer.held = false;
            transfer.due = now;
        }
    }
    completeReady(guard);
    workerWake_.notify_all();
}

void ScriptedDevice::sinkReady() {
    std::unique_lock guard(lock_);
    sinkFull_ = false;
    completeReady(guard);
    workerWake_.notify_all();
}

void ScriptedDevice::setCompletionDelay(std::chrono::microseconds delay) {
    std::lock_guard guard(lock_);
    script_.completionDelay = delay;
}

void ScriptedDevice::unplug() {
    std::unique_lock guard(lock_);
    // The flag and the ending of the pending transfers share one hold of the lock, so no
    // submission can slip in between and stay pending.
    unplugged_ = true;
    endPendingAsRemoved(guard);
}

void ScriptedDevice::endPendingAsRemoved(std::unique_lock<std::mutex>& guard) {
    for (auto& [id, transfer] : pending_) {
        transfer.held = false;
        transfer.cancelled = true;
        transfer.status = RemovedStatus;
    }
    // The loop comes to an end because a negative status keeps complete() from asking the OUT
    // sink, which is the one thing that can leave a transfer pending.
    while (!pending_.empty())
        complete(guard, pending_.begin()->first);
}

void ScriptedDevice::setStalled(bool stalled) {
    std::unique_lock guard(lock_);
    stalled_ = stalled;
    if (!stalled)
        completeReady(guard);
    workerWake_.notify_all();
}

ScriptedDevice::Counters ScriptedDevice::counters() const {
    std::lock_guard guard(lock_);
    return counters_;
}

std::size_t ScriptedDevice::pendingTransfers() const {
    std::lock_guard guard(lock_);
    return pending_.size();
}

bool ScriptedDevice::waitIdle(std::chrono::milliseconds limit) const {
    std::unique_lock guard(lock_);
    // Each ended transfer notifies changed_ after leaving the table. On a timeout the result is
    // the condition's last value, so an end at the last moment still counts.
    return changed_.wait_for(guard, limit, [this] { return pending_.empty(); });
}

bool ScriptedDevice::waitWritesDone(std::chrono::milliseconds limit) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [this] {
        return std::none_of(pending_.begin(), pending_.end(),
                            [](const auto& entry) { return !entry.second.in; });
    });
}

std::int32_t ScriptedDevice::openDevice(std::uint8_t* descriptor) {
    std::lock_guard guard(lock_);
    if (script_.openStatus < 0)
        return script_.openStatus;
    std::memcpy(descriptor, script_.deviceDescriptor, sizeof script_.deviceDescriptor);
    return 0;
}

// A null buffer asks for the length, in UTF-16 units without the terminator. Both the length query
// and the read are recorded in stringQueries, and a scripted status answers either of them. An
// index without a string reads as an empty one.
std::int32_t ScriptedDevice::getStringDescriptor(std::uint8_t index, char16_t* buffer,
                                                 std::uint16_t* length) {
    std::lock_guard guard(lock_);
    counters_.stringQueries.push_back(index);
    if (const auto status = script_.stringStatus.find(index); status != script_.stringStatus.end())
        return status->second;
    const auto found = script_.strings.find(index);
    const std::u16string text = found == script_.strings.end() ? std::u16string() : found->second;
    if (buffer == nullptr) {
        *length = static_cast<std::uint16_t>(text.size());
        return 0;
    }
    // The terminator comes on top of *length: for a text of 5 units and *length 3, three are
    // copied and buffer[3] is set to 0, so the buffer must have room for *length + 1 units.
    const std::size_t count = std::min<std::size_t>(text.size(), *length);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = 0;
    return 0;
}

// The size query fills in *size and still answers configSizeAnswer, by default a negative status;
// configStatus applies only to the read. On a read *size goes in as the room and comes out as the
// bytes copied, so 9 on a 32-byte descriptor yields its first 9 bytes.
std::int32_t ScriptedDevice::getConfigDescriptor(std::uint8_t* buffer, std::uint16_t* size) {
    std::lock_guard guard(lock_);
    if (buffer == nullptr) {
        *size = static_cast<std::uint16_t>(script_.configDescriptor.size());
        return script_.configSizeAnswer;
    }
    if (script_.configStatus < 0)
        return script_.configStatus;
    const std::size_t count = std::min<std::size_t>(script_.configDescriptor.size(), *size);
    std::copy_n(script_.configDescriptor.data(), count, buffer);
    *size = static_cast<std::uint16_t>(count);
    return 0;
}

std::int32_t ScriptedDevice::resetPipe(std::uint8_t pipeIndex) {
    std::lock_guard guard(lock_);
    counters_.resetPipes.push_back(pipeIndex);
    return script_.resetPipeStatus;
}

std::int32_t ScriptedDevice::controlTransfer(const std::uint8_t* setup, void* data,
                                             std::uint16_t* moved, std::uint32_t) {
    std::function<std::int32_t(const SetupPacket&, void*, std::uint16_t&)> control;
    {
        std::lock_guard guard(lock_);
        ++counters_.controlRequests;
        if (unplugged_)
            return RemovedStatus;
        // The handler is copied out and called without the lock, so it may call the device back or
        // take long without blocking transfers. Calls from several threads can therefore run it at
        // the same time.
        control = script_.control;
    }
    // The 16-bit fields are little-endian, as USB sends them: setup bytes 80 06 00 01 00 00 12 00
    // give value 0x0100, index 0 and length 18.
    const SetupPacket packet{setup[0], setup[1],
                             static_cast<std::uint16_t>(setup[2] | (setup[3] << 8)),
                             static_cast<std::uint16_t>(setup[4] | (setup[5] << 8)),
                             static_cast<std::uint16_t>(setup[6] | (setup[7] << 8))};
    if (!control) {
        *moved = 0;
        return 0;
    }
    return control(packet, data, *moved);
}

std::int32_t ScriptedDevice::getPipe(std::uint8_t endpoint, void** pipe) {
    std::lock_guard guard(lock_);
    if (unplugged_)
        return RemovedStatus;
    if (script_.getPipeStatus < 0)
        return script_.getPipeStatus;
    // One pipe object per endpoint, made on first request and kept until the device is destroyed,
    // so repeated requests return the same address.
    auto& slot = pipes_[endpoint];
    if (!slot)
        slot = std::make_unique<Pipe>(Pipe{this, endpoint});
    *pipe = slot.get();
    return 0;
}

std::int32_t ScriptedDevice::submit(void* pipe, void* data, std::uint32_t length,
                                    _MUXCOREDDI_COMPLETION* completion, bool in) {
    std::unique_lock guard(lock_);
    if (unplugged_)
        return RemovedStatus;
    const std::uint64_t number = counters_.submissions++;
    // A refusal leaves the completion record untouched and signals no event: the returned status
    // is all the core gets.
    if (const auto refused = refused_.find(number); refused != refused_.end())
        return refused->second;
    const auto* owner = static_cast<Pipe*>(pipe);
    const std::uint64_t id = scripted_device::nextGlobalTransferId();
    std::int32_t status = 0;
    // A scripted failure is accepted like any other transfer and reports its status at its end.
    // With a negative status it moves no bytes, and a read does not wait for a message.
    if (const auto failed = failed_.find(number); failed != failed_.end())
        status = failed->second;
    // Written before the transfer can end: with no delay completeReady() may signal the event
    // within this call, and from then on the record is the core's.
    completion->transfer = scripted_device::transferObject(id);
    const auto now = std::chrono::steady_clock::now();
    pending_[id] = Transfer{id,
                            owner->endpoint,
                            in,
                            data,
                            length,
                            completion,
                            now + script_.completionDelay,
                            now,
                            script_.holdCompletions,
                            false,
                            status};
    if (script_.completionDelay.count() == 0)
        completeReady(guard);
    // The device's thread is woken only for a transfer it has to end later.
    if (pending_.count(id) != 0)
        workerWake_.notify_all();
    // A positive answer: the transfer is queued.
    return 1;
}

// Marks the transfer and leaves its end to the device's thread, even with no delay after the
// cancel. A transfer that has already ended gets the same answer, as it may end between the
// caller's lookup and this call.
std::int32_t ScriptedDevice::cancelTransfer(void* transfer) {
    std::lock_guard guard(lock_);
    ++counters_.cancels;
    const auto found = pending_.find(scripted_device::transferId(transfer));
    if (found == pending_.end())
        return script_.cancelStatus;
    Transfer& cancelled = found->second;
    // A second cancel does not push the end further back.
    if (!cancelled.cancelled) {
        cancelled.cancelled = true;
        cancelled.held = false;
        cancelled.status = script_.cancelledStatus;
        cancelled.due = std::chrono::steady_clock::now() + script_.completionAfterCancelDelay;
    }
    workerWake_.notify_all();
    return script_.cancelStatus;
}

// Unlike a single cancel, this ends the endpoint's transfers before it returns, without the delay
// after a cancel. Those cancelled earlier keep their own due time.
std::int32_t ScriptedDevice::abortPipe(void* pipe) {
    std::unique_lock guard(lock_);
    ++counters_.aborts;
    const auto endpoint = static_cast<Pipe*>(pipe)->endpoint;
    const auto now = std::chrono::steady_clock::now();
    for (auto& [id, transfer] : pending_) {
        if (transfer.endpoint == endpoint && !transfer.cancelled) {
            transfer.cancelled = true;
            transfer.held = false;
            transfer.status = script_.cancelledStatus;
            transfer.due = now;
        }
    }
    completeReady(guard);
    workerWake_.notify_all();
    return script_.abortPipeStatus;
}

ScriptedDevice::Call::~Call() {
    if (device_ == nullptr)
        return;
    std::lock_guard registry(scripted_device::registryLock());
    // The condition is shared by all devices, so all waiters wake and each checks its own count.
    // The destructor cannot go on until this lock is released, so the device still exists here.
    if (--device_->calls_ == 0)
        scripted_device::callsEnded().notify_all();
}

ScriptedDevice::Call ScriptedDevice::callOn(void* hostDevice) {
    std::lock_guard registry(scripted_device::registryLock());
    const auto found =
        scripted_device::livingDevices().find(static_cast<ScriptedDevice*>(hostDevice));
    if (found == scripted_device::livingDevices().end())
        return Call();
    // Counted under the same lock as the lookup: a destructor either removed the device before it
    // or sees this call and waits for it.
    ++(*found)->calls_;
    return Call(*found);
}

ScriptedDevice::Call ScriptedDevice::callOnOwnerOfPipe(void* pipe) {
    if (pipe == nullptr)
        return Call();
    // The pipe is looked for, never read: it may be of a device that has left.
    std::lock_guard registry(scripted_device::registryLock());
    for (ScriptedDevice* device : scripted_device::livingDevices()) {
        // The registry's lock keeps the device from leaving during the search; its own lock guards
        // pipes_, which getPipe() may be changing.
        std::lock_guard guard(device->lock_);
        for (const auto& [endpoint, owned] : device->pipes_) {
            if (owned.get() == pipe) {
                ++device->calls_;
                return Call(device);
            }
        }
    }
    return Call();
}

ScriptedDevice::Call ScriptedDevice::callOnOwnerOfTransfer(void* transfer) {
    const std::uint64_t id = scripted_device::transferId(transfer);
    std::lock_guard registry(scripted_device::registryLock());
    for (ScriptedDevice* device : scripted_device::livingDevices()) {
        std::lock_guard guard(device->lock_);
        // The returned Call keeps the device, not the transfer, which can still end at once;
        // cancelTransfer() therefore looks it up again.
        if (device->pending_.count(id) != 0) {
            ++device->calls_;
            return Call(device);
        }
    }
    return Call();
}

std::atomic<std::uint64_t>& ScriptedDevice::callsWithoutObject() {
    static std::atomic<std::uint64_t> calls{0};
    return calls;
}

bool ScriptedDevice::ready(const Transfer& transfer,
                           std::chrono::steady_clock::time_point now) const {
    // Hold and due time come before the cancelled test, so a cancelled transfer still waits out
    // its delay after the cancel.
    if (transfer.held || transfer.due > now)
        return false;
    // A transfer that ends without moving data needs neither a message nor room in the sink.
    if (transfer.cancelled || transfer.status < 0)
        return true;
    if (transfer.in) {
        const auto queue = in_.find(transfer.endpoint);
        return queue != in_.end() && !queue->second.empty();
    }
    return !sinkFull_ && !stalled_;
}

// The caller holds the lock throughout; the guard is passed on and not released here or in
// complete().
void ScriptedDevice::completeReady(std::unique_lock<std::mutex>& guard) {
    const auto now = std::chrono::steady_clock::now();
    for (bool found = true; found;) {
        found = false;
        // Oldest first, as a pipe ends its transfers in order.
        for (const auto& [id, transfer] : pending_) {
            // The search starts over after each end, because complete() erases from the map being
            // walked. A refusal by the sink does not stop it: with OUT 5, IN 6 and OUT 7 pending
            // and 5 refused, 6 can still end while 7 waits behind sinkFull_.
            if (ready(transfer, now) && complete(guard, id)) {
                found = true;
                break;
            }
        }
    }
}

bool ScriptedDevice::complete(std::unique_lock<std::mutex>&, std::uint64_t id) {
    // A copy, since the entry is erased before its fields are last used.
    const Transfer transfer = pending_.at(id);
    // The sink is asked before anything changes, so a refused transfer stays whole and its bytes
    // are offered again after sinkReady().
    if (!transfer.in && transfer.status >= 0 && script_.outSink &&
        !script_.outSink(transfer.endpoint, static_cast<const std::uint8_t*>(transfer.data),
                         transfer.length, transfer.submitted)) {
        sinkFull_ = true;
        return false;
    }
    pending_.erase(id);
    std::int32_t moved = 0;
    if (transfer.status >= 0) {
        if (transfer.in) {
            auto& queue = in_[transfer.endpoint];
            // One read uses up one message: of 100 bytes, a 64-byte read takes 64 and the other 36
            // are dropped.
            const std::vector<std::uint8_t> message = std::move(queue.front());
            queue.pop_front();
            const std::size_t count = std::min<std::size_t>(message.size(), transfer.length);
            std::copy_n(message.data(), count, static_cast<std::uint8_t*>(transfer.data));
            moved = static_cast<std::int32_t>(count);
        } else {
            const auto* bytes = static_cast<const std::uint8_t*>(transfer.data);
            if (script_.captureOut)
                out_[transfer.endpoint].emplace_back(bytes, bytes + transfer.length);
            outBytes_[transfer.endpoint] += transfer.length;
            moved = static_cast<std::int32_t>(transfer.length);
        }
    }
    ++counters_.completions;
    transfer.completion->bytesTransferred = moved;
    transfer.completion->status = transfer.status;
    // The record is the core's again once the event is signalled: nothing touches it after.
    os::setEvent(static_cast<os::Handle>(transfer.completion->event));
    changed_.notify_all();
    return true;
}

void ScriptedDevice::run() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        completeReady(guard);
        // A transfer past its time that did not end waits for what it lacks (bytes to read, room
        // in the OUT sink, a release or a cancel), each of which wakes this thread.
        const auto now = std::chrono::steady_clock::now();
        auto next = std::chrono::steady_clock::time_point::max();
        for (const auto& [id, transfer] : pending_) {
            // A transfer can fall due between completeReady()'s clock reading and this one;
            // ready() catches it, and its past due time makes the wait return at once. A read past
            // its time with no message is left out, or the loop would spin.
            if (!transfer.held && (transfer.due > now || ready(transfer, now)))
                next = std::min(next, transfer.due);
        }
        if (next == std::chrono::steady_clock::time_point::max())
            workerWake_.wait(guard);
        else
            workerWake_.wait_until(guard, next);
    }
}

} // namespace vx::host
