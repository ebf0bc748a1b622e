#pragma once
// Shortens the waits for USB transfers that the calling thread makes while an object of this
// class lives: a transfer that has not ended within the bound fails as one that ran out its own
// time-out (-138, cancelled), and the link it went over fails with it. For work on a thread
// that must soon answer others, such as building an adapter again that was lost a moment ago:
// it may have stopped reading for good, and each wait of the build would otherwise hold that
// thread for the whole transfer time-out. Bounds nest; the shortest holds. Made and destroyed on
// the thread it bounds.

#include <chrono>
#include <cstdint>

namespace vx::sys::usb {

class TransferWaitBound {
public:
    explicit TransferWaitBound(std::chrono::milliseconds bound);
    ~TransferWaitBound();
    TransferWaitBound(const TransferWaitBound&) = delete;
    TransferWaitBound& operator=(const TransferWaitBound&) = delete;

    // How many of the wanted milliseconds a transfer wait of the calling thread may take.
    static std::uint32_t limit(std::uint32_t wantedMilliseconds);

private:
    std::uint32_t milliseconds_;
    const TransferWaitBound* outer_;
};

} // namespace vx::sys::usb
