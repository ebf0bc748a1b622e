/*
 * Keeps a per-thread chain of nested bounds, its head in a thread-local pointer and its links in
 * the objects. Each constructor settles the effective time and stop at once, so the static lookups
 * read only the innermost bound. Bounds must therefore end in the reverse order of their making.
 */
#include "core/platform/usb/async/TransferWaitBound.h"

#include <algorithm>

namespace vx::sys::usb {

namespace {
thread_local const TransferWaitBound* innermost = nullptr;
} // namespace

TransferWaitBound::TransferWaitBound(std::chrono::milliseconds bound, TransferStop* stop)
    : milliseconds_(static_cast<std::uint32_t>(std::max<std::chrono::milliseconds::rep>(
          0, std::min<std::chrono::milliseconds::rep>(bound.count(), UINT32_MAX)))),
      stop_(stop), outer_(innermost) {
    if (outer_ != nullptr) {
        // An inner bound of 2000 ms inside an outer one of 500 ms ends up as 500.
        milliseconds_ = std::min(milliseconds_, outer_->milliseconds_);
        if (stop_ == nullptr)
            stop_ = outer_->stop_;
    }
    innermost = this;
}

TransferWaitBound::~TransferWaitBound() {
    innermost = outer_;
}

std::uint32_t TransferWaitBound::limit(std::uint32_t wantedMilliseconds) {
    return innermost == nullptr ? wantedMilliseconds
                                : std::min(wantedMilliseconds, innermost->milliseconds_);
}

TransferStop* TransferWaitBound::stop() {
    return innermost == nullptr ? nullptr : innermost->stop_;
}

} // namespace vx::sys::usb
