#pragma once
// A stop for the USB transfer waits of the threads it is given to (through a TransferWaitBound):
// once raised, every such wait ends at once, and its transfer fails as one that ran out its
// time-out (-138, cancelled). For work that its owner may call off while it waits on an adapter,
// such as building a lost adapter again while the device manager stops. Raised for good; any
// thread.

#include "core/sys/threads/Flag.h"

#include <atomic>

namespace vx::sys::usb {

class TransferStop {
public:
    TransferStop() = default;
    TransferStop(const TransferStop&) = delete;
    TransferStop& operator=(const TransferStop&) = delete;

    void raise();
    bool raised() const { return raised_.load(); }
    IWaitable& waitable() { return flag_; }

private:
    std::atomic<bool> raised_{false};
    Flag flag_{false, true};
};

} // namespace vx::sys::usb
