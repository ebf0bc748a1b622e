#pragma once
// The list of watched transfers, in submission order, with the flush tokens that wait on each.
// Engine thread only; no lock.

#include "core/platform/usb/async/AsyncTransferWatcher.h"
#include "core/sys/logger/Logged.h"

#include <deque>
#include <vector>

namespace vx::sys::usb {

class AsyncTransferWatcherLogic : public EventTemplate<AsyncFlushEvent>::Source,
                                  public Logger::Logged {
public:
    AsyncTransferWatcherLogic();

    void addTransfer(std::int32_t index, std::shared_ptr<async::Transfer> transfer);
    void markDone(std::int32_t index);
    // Waits on the newest submission; announced at once when nothing is watched.
    void addFlushToken(const FlushToken& token);
    // Announces the tokens of done entries at the head and drops them.
    void reapDone();
    // Asks the head transfer whether it has ended, waiting up to 10 ms.
    void pollHead();
    bool empty() const { return entries_.empty(); }

    static constexpr std::uint32_t PollMilliseconds = 10;

private:
    struct WatchEntry {
        std::int32_t index;
        bool done;
        std::vector<FlushToken> tokens;
        std::shared_ptr<async::Transfer> transfer;
    };
    // Announces and drops the head entry.
    void retireHead();

    std::deque<WatchEntry> entries_;
};

} // namespace vx::sys::usb
