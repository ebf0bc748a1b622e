/*
 * Carries handle operations to the host's USB services through a table of function pointers, and
 * refuses them once invalidate() has cleared the device pointer. An endpoint transfer looks up the
 * pipe, gets a context for it from the factory, submits and waits. Synchronous transfers do all
 * this in one call, while contexts from createAsyncContext stay in a list that waitTransfers,
 * abortPipe and invalidate go through. Where both locks are held, lock_ is taken before
 * contextsLock_; the reverse order could deadlock.
 */
#include "core/platform/usb/handles/HandleVxid.h"

#include "core/platform/usb/Results.h"
#include "os/Wait.h"

#include <chrono>
#include <thread>

namespace vx::sys::usb {

namespace handle_vxid {
// Contexts with these tags are made by transfer() and not put in contexts_, so waitTransfers does
// not pick them up.
constexpr std::int32_t SyncWriteTag = -1;
constexpr std::int32_t SyncReadTag = -2;
constexpr std::int32_t SyncTransferTag = -3;
} // namespace handle_vxid

// The pipe argument is the unchecked result of getPipe, so a replacement factory has to accept
// null as well.
HandleVxid::ContextFactory HandleVxid::defaultContextFactory() {
    return
        [](void* pipe, const _MUXCOREDDI_USB* hostTable, std::int32_t tag, std::uint8_t endpoint) {
            return std::make_shared<AsyncContextVxid>(pipe, hostTable, tag, endpoint);
        };
}

HandleVxid::HandleVxid(void* hostDevice, const _MUXCOREDDI_USB* hostTable,
                       std::shared_ptr<ConfigVxid> config, ContextFactory contextFactory)
    : hostDevice_(hostDevice), hostTable_(hostTable), config_(std::move(config)),
      contextFactory_(std::move(contextFactory)) {}

// Settled without a host call: configuration 1 is the only one accepted, and interface 0 the only
// one in the two methods below.
std::int32_t HandleVxid::setConfiguration(std::int32_t configuration) {
    return configuration == 1 ? 0 : ResultInvalidArgument;
}

std::int32_t HandleVxid::claimInterface(std::int32_t interfaceNumber) {
    return interfaceNumber == 0 ? 0 : ResultInvalidArgument;
}

std::int32_t HandleVxid::releaseInterface(std::int32_t interfaceNumber) {
    return interfaceNumber == 0 ? 0 : ResultInvalidArgument;
}

std::int32_t HandleVxid::resetPipe(std::uint8_t endpoint) {
    // Held across the null check and the host call, so invalidate() cannot clear the device
    // between them.
    std::lock_guard guard(lock_);
    void* const device = hostDevice_.load();
    if (device == nullptr)
        return ResultFailed;
    const std::int32_t index = config_->pipeIndexOf(endpoint);
    // The host takes the index as one byte. Without the upper bound, 256 would be cast to 0 and
    // reset a different pipe.
    if (index < 0 || index > 0xFF)
        return ResultInvalidArgument;
    return hostTable_->pfnResetPipe(device, static_cast<std::uint8_t>(index));
}

std::int32_t HandleVxid::reservedOperation1() {
    return ResultFailed;
}

std::int32_t HandleVxid::reservedOperation2() {
    return ResultFailed;
}

std::int32_t HandleVxid::reservedOperation3() {
    return ResultFailed;
}

std::int32_t HandleVxid::controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                         std::uint16_t value, std::uint16_t index, void* data,
                                         std::uint16_t length, std::uint32_t timeoutMilliseconds) {
    // Loaded once, so the pointer that was checked is the one passed on. No lock is taken, which
    // lets a control transfer run while a synchronous transfer holds lock_.
    void* const device = hostDevice_.load();
    if (device == nullptr)
        return ResultFailed;
    // The USB setup packet, with its 16-bit fields low byte first: a length of 0x0102 is stored as
    // 02, 01.
    const std::uint8_t setup[8] = {requestType,
                                   request,
                                   static_cast<std::uint8_t>(value),
                                   static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(index),
                                   static_cast<std::uint8_t>(index >> 8),
                                   static_cast<std::uint8_t>(length),
                                   static_cast<std::uint8_t>(length >> 8)};
    std::uint16_t moved = 0;
    const std::int32_t result =
        hostTable_->pfnControlTransfer(device, setup, data, &moved, timeoutMilliseconds);
    if (result < 0)
        return result;
    // A host that claims more than the data stage holds is not believed past it.
    return moved > length ? length : moved;
}

std::int32_t HandleVxid::abortPipe(std::uint8_t endpoint) {
    // Cancelling comes before lock_ is taken, because a synchronous transfer may hold that lock
    // for its whole time-out. The list has its own lock, so registered contexts are still reached
    // at once.
    for (const auto& context : registeredContexts()) {
        if (context->endpoint() == endpoint)
            context->cancel();
    }
    void* pipe = nullptr;
    {
        // Covers only the lookup; the host's abort runs after the lock is released and does not
        // hold up other callers.
        std::lock_guard guard(lock_);
        if (hostDevice_.load() == nullptr)
            return ResultFailed;
        pipe = getPipe(endpoint);
    }
    return hostTable_->pfnAbortPipe(pipe);
}

std::int32_t HandleVxid::abortPipeAlias(std::uint8_t endpoint) {
    return abortPipe(endpoint);
}

std::int32_t HandleVxid::writeSync(std::uint8_t endpoint, void* data, std::int32_t length,
                                   std::int32_t timeoutMilliseconds) {
    return transfer(handle_vxid::SyncWriteTag, endpoint, data, length, timeoutMilliseconds);
}

std::int32_t HandleVxid::readSync(std::uint8_t endpoint, void* data, std::int32_t length,
                                  std::int32_t timeoutMilliseconds) {
    return transfer(handle_vxid::SyncReadTag, endpoint, data, length, timeoutMilliseconds);
}

std::int32_t HandleVxid::transferSync(std::uint8_t endpoint, void* data, std::int32_t length,
                                      std::int32_t timeoutMilliseconds) {
    return transfer(handle_vxid::SyncTransferTag, endpoint, data, length, timeoutMilliseconds);
}

std::int32_t HandleVxid::transfer(std::int32_t tag, std::uint8_t endpoint, void* data,
                                  std::int32_t length, std::int32_t timeoutMilliseconds) {
    // Held through submit and wait, so synchronous transfers run one at a time and invalidate()
    // waits for the current one. getPipe locks again on the same thread, which is why the mutex is
    // recursive.
    std::lock_guard guard(lock_);
    if (hostDevice_.load() == nullptr)
        return ResultFailed;
    // Must precede the unsigned cast below, which would turn -1 into 4294967295.
    if (length < 0)
        return ResultInvalidArgument;
    const std::shared_ptr<AsyncContextVxid> context =
        contextFactory_(getPipe(endpoint), hostTable_, tag, endpoint);
    std::int32_t result = context->submit(data, static_cast<std::uint32_t>(length));
    // Only a positive submit result leads to a wait; zero or a negative status goes straight back
    // to the caller.
    if (result > 0) {
        result = context->wait(timeoutMilliseconds);
        // The caller's buffer goes back to the caller: a transfer that did not end is
        // cancelled, and the cancel waits until the host has let go of buffer and record.
        if (context->inFlight())
            context->cancel();
    }
    return result;
}

std::shared_ptr<AsyncContext> HandleVxid::createAsyncContext(std::int32_t tag,
                                                             std::uint8_t endpoint) {
    // Keeps invalidate() out until the context is listed. Otherwise the device could leave after
    // the check below, and the context would miss its reset.
    std::lock_guard guard(lock_);
    auto context = contextFactory_(getPipe(endpoint), hostTable_, tag, endpoint);
    // After the device has left, the caller still gets a context rather than null, but one already
    // reset.
    if (hostDevice_.load() == nullptr)
        context->reset();
    std::lock_guard listGuard(contextsLock_);
    contexts_.push_back(context);
    return context;
}

std::int32_t HandleVxid::waitTransfers(std::int32_t* tag, std::int32_t timeoutMilliseconds) {
    // A copy of the shared pointers, which keeps the raw pointers in waited valid until this
    // method returns.
    const auto registered = registeredContexts();
    // Counts every registered context, in flight or not, so 65 idle ones fail as well.
    if (registered.size() > MaximumWaitedContexts)
        return ResultFailed;
    // Filled in step with events, so an index into one is an index into the other.
    std::vector<AsyncContextVxid*> waited;
    std::vector<os::Handle> events;
    for (const auto& context : registered) {
        if (context->inFlight()) {
            waited.push_back(context.get());
            events.push_back(context->getWaitable()->getHandle());
        }
    }
    // A time-out of -1 becomes 4294967295 here, and it is this unsigned form that is compared with
    // os::Infinite.
    const auto milliseconds = static_cast<std::uint32_t>(timeoutMilliseconds);
    if (waited.empty()) {
        if (milliseconds == os::Infinite)
            return ResultFailed;
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return ResultTimedOut;
    }
    const std::uint32_t outcome = os::waitForMultipleObjects(
        static_cast<std::uint32_t>(events.size()), events.data(), milliseconds);
    // An outcome below the count is an index: with three contexts in flight, 1 means the second of
    // them in order of creation.
    if (outcome < events.size()) {
        AsyncContextVxid* const done = waited[outcome];
        if (tag != nullptr)
            *tag = done->tag();
        // The event has already been signalled, so a zero time-out is enough to collect the
        // result.
        return done->wait(0);
    }
    return outcome == os::WaitTimeout ? ResultTimedOut : ResultFailed;
}

std::int32_t HandleVxid::getDescriptor(std::int32_t index, std::vector<std::uint8_t>& bytes) {
    return config_->getDescriptor(index, bytes);
}

// Takes the lock itself because it is also called from outside; callers here that already hold it
// simply enter again. A negative host status gives null, whatever was written to pipe.
void* HandleVxid::getPipe(std::uint8_t endpoint) {
    std::lock_guard guard(lock_);
    void* const device = hostDevice_.load();
    if (device == nullptr)
        return nullptr;
    void* pipe = nullptr;
    if (hostTable_->pfnGetPipe(device, endpoint, &pipe) < 0)
        return nullptr;
    return pipe;
}

void HandleVxid::invalidate() {
    std::lock_guard guard(lock_);
    // Cleared before the contexts are reset, so operations that check the pointer already fail
    // while the loop runs.
    hostDevice_.store(nullptr);
    for (const auto& context : registeredContexts())
        context->reset();
}

// Returns a copy so that callers can cancel, reset or wait on contexts with contextsLock_
// released.
std::vector<std::shared_ptr<AsyncContextVxid>> HandleVxid::registeredContexts() const {
    std::lock_guard guard(contextsLock_);
    return contexts_;
}

} // namespace vx::sys::usb
