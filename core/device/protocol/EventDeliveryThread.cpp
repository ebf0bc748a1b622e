/*
 * Passes messages from posting threads to one delivering thread through a bounded queue guarded by
 * a lock. post appends and raises a flag; run empties the queue, calling the deliver function
 * outside the lock, then sleeps until more is posted or the stop flag is raised. Destruction
 * raises that flag and waits for the thread before the queue goes away.
 */
#include "core/device/protocol/EventDeliveryThread.h"

#include "core/sys/threads/WaitableSet.h"

namespace vx::nazo::vx3::device {

EventDeliveryThread::EventDeliveryThread(std::function<void(const Message&)> deliver)
    : sys::Logger::Logged("ManagementEventDelivery"), deliver_(std::move(deliver)) {
    // Started in the constructor body, when the members that run uses are already built.
    if (!start())
        VX_LOG(sys::Logger::Error) << "the event delivery thread did not start";
}

EventDeliveryThread::~EventDeliveryThread() {
    stop_.raise();
    // Waits without limit, so a delivery in progress is finished first and its length delays the
    // destructor.
    join(sys::WaitForever);
    sys::ScopedLock lock(lock_);
    if (!queue_.empty())
        VX_LOG(sys::Logger::Warn) << queue_.size() << " events dropped at shutdown";
}

void EventDeliveryThread::post(Message message) {
    {
        sys::ScopedLock lock(lock_);
        if (queue_.size() >= QueueCapacity) {
            if (burst_ == 0)
                VX_LOG(sys::Logger::Warn)
                    << "event queue full at " << QueueCapacity << " events: dropping events";
            burst_ += 1;
            dropped_ += 1;
            return;
        }
        // The end of a burst is noticed at the next accepted event, not when space appears. Three
        // drops in a row log the "full" line once, and the following accepted event logs the 3 and
        // resets the count, while dropped_ keeps the total.
        if (burst_ != 0) {
            VX_LOG(sys::Logger::Warn) << burst_ << " events dropped while the queue was full";
            burst_ = 0;
        }
        queue_.push_back(std::move(message));
    }
    posted_.raise();
}

std::uint64_t EventDeliveryThread::dropped() const {
    sys::ScopedLock lock(lock_);
    return dropped_;
}

void EventDeliveryThread::run() {
    sys::WaitableSet wake;
    wake.add(stop_);
    wake.add(posted_);
    while (!stop_.wait(0)) {
        // Every posted event is taken before the flag is waited on again, so a raise that an
        // earlier pass consumed never leaves one behind.
        while (true) {
            Message message;
            {
                sys::ScopedLock lock(lock_);
                if (queue_.empty())
                    break;
                message = std::move(queue_.front());
                queue_.pop_front();
            }
            // Checked again after each take, so that a stop does not have to wait for a full queue
            // to be delivered; the event just taken is discarded.
            if (stop_.wait(0))
                return;
            deliver_(message);
        }
        wake.waitForAny(sys::WaitForever);
    }
}

} // namespace vx::nazo::vx3::device
