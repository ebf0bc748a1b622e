#pragma once
// Shortens the waits for USB transfers that the calling thread makes while an object of this
// class lives: a transfer that has not ended within the bound fails as one that ran out its own
// time-out (-138, cancelled), and the link it went over fails with it. For work on a thread
// that must soon answer others, such as building an adapter again that was lost a moment ago:
// it may have stopped reading for good, and each wait of the build would otherwise hold that
// thread for the whole transfer time-out. A bound may carry a stop, which ends those waits at
// once when it is raised (TransferStop). Bounds nest; the shortest holds, and an inner bound
// without a stop keeps the outer one's. Made and destroyed on the thread it bounds.

#include "core/platform/usb/async/TransferStop.h"

#include <chrono>
#include <cstdint>

namespace vx::sys::usb {

class TransferWaitBound {
public:
    // The stop, when given, outlives the bound.
    explicit TransferWaitBound(std::chrono::milliseconds bound, TransferStop* stop = nullptr);
    ~TransferWaitBound();
    TransferWaitBound(const TransferWaitBound&) = delete;
    TransferWaitBound& operator=(const TransferWaitBound&) = delete;

    // How many of the wanted milliseconds a transfer wait of the calling thread may take.
    static std::uint32_t limit(std::uint32_t wantedMilliseconds);
    // The stop of the calling thread's waits; null when none is given.
    static TransferStop* stop();

private:
    std::uint32_t milliseconds_;
    TransferStop* stop_;
    const TransferWaitBound* outer_;
};

} // namespace vx::sys::usb
