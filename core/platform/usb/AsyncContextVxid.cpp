/*
 * Runs one host transfer at a time: submit hands the record to the host, wait collects the result,
 * and cancel or the destructor takes the record back. busy_ tells whether a transfer is still to
 * be collected, hostOwned_ whether the host may still write the record, and usable_ whether the
 * device is there. The host's signal on flag_ is what ends its ownership.
 */
#include "core/platform/usb/AsyncContextVxid.h"

#include "core/platform/usb/Results.h"
#include "core/sys/logger/Logged.h"
#include "os/Wait.h"

namespace vx::sys::usb {

AsyncContextVxid::AsyncContextVxid(void* pipe, const _MUXCOREDDI_USB* hostTable, std::int32_t tag,
                                   std::uint8_t endpoint)
    : flag_(false, true), pipe_(pipe), hostTable_(hostTable),
      completion_(std::make_unique<TransferCompletion>()), tag_(tag), endpoint_(endpoint) {
    *completion_ = TransferCompletion{flag_.getHandle(), 0, nullptr, 0, 0};
}

AsyncContextVxid::~AsyncContextVxid() {
    if (!hostOwned_)
        return;
    // After reset no cancel is sent, as the device has left; the wait below still runs because the
    // host may yet write the record.
    if (usable_.load() && hostTable_ != nullptr)
        hostTable_->pfnCancelTransfer(completion_->transfer);
    awaitHost();
}

std::int32_t AsyncContextVxid::submit(void* data, std::uint32_t length) {
    if (busy_.load())
        return ResultFailed;
    if (!usable_.load())
        return ResultGone;
    // Lowered before the host gets the record, so that a signal left from an earlier transfer
    // cannot end the next wait at once.
    flag_.lower();
    completion_->bytesTransferred = 0;
    completion_->status = -1;
    busy_.store(true, std::memory_order_release);
    if (pipe_ == nullptr || hostTable_ == nullptr)
        return ResultInvalidArgument;
    const std::int32_t result =
        isInEndpoint(endpoint_)
            ? hostTable_->pfnSubmitRead(pipe_, data, length, completion_.get())
            : hostTable_->pfnSubmitWrite(pipe_, data, length, completion_.get());
    hostOwned_ = result > 0;
    return result;
}

std::int32_t AsyncContextVxid::cancel() {
    if (!usable_.load())
        return ResultFailed;
    busy_.store(false, std::memory_order_release);
    if (!hostOwned_)
        return 0;
    const std::int32_t result = hostTable_->pfnCancelTransfer(completion_->transfer);
    // Waits even when the host refused the cancel, since the transfer may still end by itself; the
    // caller gets the cancel's result, not the wait's.
    awaitHost();
    return result;
}

std::int32_t AsyncContextVxid::wait(std::int32_t timeoutMilliseconds) {
    if (!busy_.load())
        return 0;
    const std::uint32_t outcome =
        os::waitForSingleObject(flag_.getHandle(), static_cast<std::uint32_t>(timeoutMilliseconds));
    if (outcome == os::WaitObject0) {
        hostOwned_ = false;
        busy_.store(false, std::memory_order_release);
        // A negative status wins over the byte count: status 0 with 512 bytes gives 512, status -5
        // with 512 bytes gives -5.
        return completion_->status < 0 ? completion_->status : completion_->bytesTransferred;
    }
    // busy_ and hostOwned_ stay set here, so a later wait can still collect the same transfer.
    return outcome == os::WaitTimeout ? ResultTimedOut : ResultFailed;
}

std::int32_t AsyncContextVxid::reset() {
    usable_.store(false);
    busy_.store(false, std::memory_order_release);
    if (!hostOwned_) {
        flag_.lower();
        completion_->status = -1;
        completion_->bytesTransferred = 0;
        completion_->transfer = nullptr;
    }
    return 0;
}

bool AsyncContextVxid::awaitHost() {
    constexpr std::uint32_t Slice = 1000;
    // Slices of 1000 against the limit of 30000 make at most 30 waits.
    for (std::uint32_t waited = 0; waited < HostReturnLimitMilliseconds; waited += Slice) {
        const std::uint32_t outcome = os::waitForSingleObject(flag_.getHandle(), Slice);
        if (outcome == os::WaitObject0) {
            hostOwned_ = false;
            return true;
        }
        if (outcome != os::WaitTimeout)
            break;
    }
    const Logger::Logged logger("AsyncContextVxid");
    VX_LOG_AT(logger, Logger::Error)
        << "the host did not give back the transfer record of endpoint "
        << static_cast<unsigned>(endpoint_) << "; it is kept for the host";
    // Deliberately leaked: the host may still write it.
    static_cast<void>(completion_.release());
    completion_ = std::make_unique<TransferCompletion>();
    *completion_ = TransferCompletion{flag_.getHandle(), 0, nullptr, 0, -1};
    hostOwned_ = false;
    return false;
}

} // namespace vx::sys::usb
