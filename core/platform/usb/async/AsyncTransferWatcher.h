#pragma once
// Follows the transfers a writer has submitted, in submission order, on a thread of its own, and
// announces each flush token once every transfer submitted before it has ended.

#include "core/platform/usb/async/AsyncEvents.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vx::sys::usb {

namespace async {
// One submitted transfer buffer as the watcher sees it.
struct Transfer {
    // Whether the transfer has ended well, waiting at most that many milliseconds; a failed
    // transfer answers false.
    std::function<bool(std::uint32_t milliseconds)> isComplete;
    std::int32_t index = 0;
};
} // namespace async

class AsyncTransferWatcher : public virtual EventTemplate<AsyncFlushEvent>::Source {
public:
    ~AsyncTransferWatcher() override = default;
    virtual void watch(std::int32_t index, std::shared_ptr<async::Transfer> transfer) = 0;
    // The writer has completed or reset that buffer itself.
    virtual void transferDone(std::int32_t index) = 0;
    // Announces the token once every transfer watched so far has ended.
    virtual void notifyFlushed(const FlushToken& token) = 0;
    // Ends the watching; returns when it has ended.
    virtual void stop() = 0;
};

class AsyncTransferWatcherFactory {
public:
    virtual ~AsyncTransferWatcherFactory() = default;
    virtual std::unique_ptr<AsyncTransferWatcher> create() = 0;
};

// Watchers on a thread of their own (running when create returns).
std::unique_ptr<AsyncTransferWatcherFactory> createDefaultAsyncTransferWatcherFactory();
// Watchers that release every transfer at once and never announce a token.
std::unique_ptr<AsyncTransferWatcherFactory> createNoOpAsyncTransferWatcherFactory();

} // namespace vx::sys::usb
