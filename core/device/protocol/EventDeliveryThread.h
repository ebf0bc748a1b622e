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

    // Any thread.
    void post(Message message);

protected:
    void run() override;

private:
    std::function<void(const Message&)> deliver_;
    sys::CriticalSection lock_;
    std::deque<Message> queue_;
    sys::AutoFlag posted_{false};
    sys::Flag stop_{false, true};
};

} // namespace vx::nazo::vx3::device
