#pragma once
// The failure of one USB link, shared by the writers over one device handle. An adapter that
// stops reading takes no transfer on any of its endpoints, and the first transfer that fails
// gives the whole link up; so the writer that fails first raises this, and every other writer
// over the link ends the transfers it waits for at once with the same status, instead of each
// waiting out its own time-out one after the other. Any thread.

#include "core/sys/threads/Flag.h"

#include <atomic>
#include <cstdint>

namespace vx::sys::usb {

class LinkFailure {
public:
    LinkFailure() = default;
    LinkFailure(const LinkFailure&) = delete;
    LinkFailure& operator=(const LinkFailure&) = delete;

    // The first failure's status is kept; later ones change nothing.
    void raise(std::int32_t status);
    // 0 while the link is sound, else the status of its first failure.
    std::int32_t status() const { return status_.load(); }
    // Raised once the link has failed, for good.
    IWaitable& waitable() { return raised_; }

private:
    std::atomic<std::int32_t> status_{0};
    Flag raised_{false, true};
};

} // namespace vx::sys::usb
