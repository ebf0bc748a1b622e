#pragma once
// The thread on which a management channel hands its events to their subscribers. Events are
// queued by the receiving thread and delivered here in arrival order, so that a subscriber may
// make a request (whose reply the receiving thread must be free to take) from within a delivery.

#include "core/device/protocol/ManagementMessage.h"
#include "core/sys/threads/AutoFlag.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/sys/threads/Flag.h"
#include "core/sys/threads/Thread.h"

#include <deque>
#include <functional>

namespace vx::nazo::vx3::device {

class EventDeliveryThread : public sys::Thread {
public:
    // Starts the thread; `deliver` runs on it for every queued message.
    explicit EventDeliveryThread(std::function<void(const Message&)> deliver);
    // Delivers nothing more; events still queued are dropped with a log line.
    ~EventDeliveryThread() override;

    static constexpr std::size_t QueueCapacity = 256;

    // Any thread. An event that finds QueueCapacity events waiting is dropped and counted; each
    // burst of drops is logged once, when it begins and when it ends.
    void post(Message message);

protected:
    void run() override;

private:
    // The tests' view of its state.
    friend struct EventDeliveryThreadTestAccess;

    std::uint64_t dropped() const;

    std::function<void(const Message&)> deliver_;
    mutable sys::CriticalSection lock_;
    std::deque<Message> queue_;
    std::uint64_t dropped_ = 0;
    std::uint64_t burst_ = 0;
    sys::AutoFlag posted_{false};
    sys::Flag stop_{false, true};
};

} // namespace vx::nazo::vx3::device
