/*
 * Runs one host transfer at a time through submit, then wait or cancel, while another thread may
 * call reset in between. Three flags carry the state: busy_ means not yet collected or cancelled,
 * hostOwned_ that the host may still write the record, usable_ that submissions are still taken.
 * lock_ guards the short state changes but is not held while waiting for the host's event, so
 * reset never has to sit out a wait.
 */
#include "core/platform/usb/async/AsyncContextVxid.h"

#include "core/platform/usb/Results.h"
#include "core/platform/usb/async/HostKept.h"
#include "core/sys/logger/Logged.h"
#include "os/Wait.h"

namespace vx::sys::usb {

// The completion takes its event handle from flag, so flag must stay declared before it.
AsyncContextVxid::HostRecord::HostRecord()
    : flag(false, true), completion{flag.getHandle(), 0, nullptr, 0, 0} {}

AsyncContextVxid::AsyncContextVxid(void* pipe, const _MUXCOREDDI_USB* hostTable, std::int32_t tag,
                                   std::uint8_t endpoint, std::uint32_t hostReturnLimitMilliseconds)
    : record_(std::make_unique<HostRecord>()), pipe_(pipe), hostTable_(hostTable), tag_(tag),
      endpoint_(endpoint), hostReturnLimit_(hostReturnLimitMilliseconds) {}

// May block for up to the host return limit, because the record cannot be freed while the host may
// still write to it.
AsyncContextVxid::~AsyncContextVxid() {
    if (hostOwned_.load()) {
        if (usable_.load() && hostTable_ != nullptr)
            hostTable_->pfnCancelTransfer(record_->completion.transfer);
        awaitHost();
    }
    // Ownership moves out of the context, so the event and the completion outlive it for the
    // host's late write.
    if (keptByHost_)
        keepForHost(std::shared_ptr<HostRecord>(std::move(record_)));
}

std::int32_t AsyncContextVxid::submit(void* data, std::uint32_t length) {
    std::lock_guard guard(lock_);
    if (busy_.load())
        return ResultFailed;
    if (!usable_.load())
        return ResultGone;
    // Lowered before the host sees the record: a signal left from the previous transfer would end
    // the next wait at once, and lowering it later could erase the new signal.
    record_->flag.lower();
    record_->completion.bytesTransferred = 0;
    record_->completion.status = -1;
    // Set before the pipe check and the host call, so a refused start also leaves the context busy
    // until cancel clears it.
    busy_.store(true, std::memory_order_release);
    if (pipe_ == nullptr || hostTable_ == nullptr)
        return ResultInvalidArgument;
    const std::int32_t result =
        isInEndpoint(endpoint_)
            ? hostTable_->pfnSubmitRead(pipe_, data, length, &record_->completion)
            : hostTable_->pfnSubmitWrite(pipe_, data, length, &record_->completion);
    hostOwned_.store(result > 0);
    return result;
}

std::int32_t AsyncContextVxid::cancel() {
    std::int32_t result = ResultFailed;
    {
        std::lock_guard guard(lock_);
        const bool usable = usable_.load();
        if (!hostOwned_.load()) {
            if (usable)
                busy_.store(false, std::memory_order_release);
            return usable ? 0 : ResultFailed;
        }
        // The host ends the transfers of a device that left by itself.
        if (usable)
            result = hostTable_->pfnCancelTransfer(record_->completion.transfer);
    }
    // Waits outside the lock and whatever the host answered to the cancel, since a refused cancel
    // does not mean the record is free. A timeout hides that answer behind -138.
    if (!awaitHost())
        return ResultTimedOut;
    busy_.store(false, std::memory_order_release);
    return result;
}

std::int32_t AsyncContextVxid::wait(std::int32_t timeoutMilliseconds) {
    if (!busy_.load())
        return 0;
    // A timeout of -1 becomes 0xFFFFFFFF here. Running out of time changes no state, so the caller
    // may wait again or cancel.
    const std::uint32_t outcome = os::waitForSingleObject(
        record_->flag.getHandle(), static_cast<std::uint32_t>(timeoutMilliseconds));
    if (outcome == os::WaitObject0)
        return collect();
    return outcome == os::WaitTimeout ? ResultTimedOut : ResultFailed;
}

// A status of 0 with 512 bytes moved answers 512; a status of -5 answers -5, whatever the byte
// count.
std::int32_t AsyncContextVxid::collect() {
    std::lock_guard guard(lock_);
    hostOwned_.store(false);
    busy_.store(false, std::memory_order_release);
    const TransferCompletion& ended = record_->completion;
    return ended.status < 0 ? ended.status : ended.bytesTransferred;
}

std::int32_t AsyncContextVxid::reset() {
    std::lock_guard guard(lock_);
    usable_.store(false);
    // While the host owns the record, its fields and busy_ are left alone; the owner's wait or
    // cancel finishes the transfer later.
    if (hostOwned_.load())
        return 0;
    busy_.store(false, std::memory_order_release);
    record_->flag.lower();
    record_->completion.status = -1;
    record_->completion.bytesTransferred = 0;
    record_->completion.transfer = nullptr;
    return 0;
}

// Call it without lock_: the failure path takes that non-recursive mutex itself. On failure
// hostOwned_ stays set, so a later cancel comes back here and gets false at once instead of
// waiting again.
bool AsyncContextVxid::awaitHost() {
    if (keptByHost_)
        return false;
    const std::uint32_t outcome =
        os::waitForSingleObject(record_->flag.getHandle(), hostReturnLimit_);
    if (outcome == os::WaitObject0) {
        hostOwned_.store(false);
        return true;
    }
    const Logger::Logged logger("AsyncContextVxid");
    VX_LOG_AT(logger, Logger::Error)
        << "the host did not give back the transfer record of endpoint "
        << static_cast<unsigned>(endpoint_) << "; it stays the host's";
    std::lock_guard guard(lock_);
    keptByHost_ = true;
    usable_.store(false);
    busy_.store(false, std::memory_order_release);
    return false;
}

} // namespace vx::sys::usb
