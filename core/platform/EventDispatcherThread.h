#pragma once
// A thread that waits on many waitables at once and runs the callback of the one signalled.
// Registrations and removals travel to it as commands, since its reactor belongs to its thread;
// they run between dispatches, never during a callback. The stop flag and the command queue are
// served before users' handlers, and a callback blocks every other handler while it runs.

#include "core/platform/Reactor.h"
#include "core/sys/engines/CommandQueue.h"
#include "core/sys/engines/EventHandler.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/Flag.h"
#include "core/sys/threads/Thread.h"

#include <atomic>
#include <memory>

namespace vx::sys {

class EventDispatcherThread : public IEventDispatcher,
                              public virtual Logger::Logged,
                              public Thread {
public:
    // Room of one wait less the stop flag and the command queue.
    static constexpr int MaximumHandlers = 62;

    // Starts the thread.
    EventDispatcherThread();
    // Every handler registered must have been removed before.
    ~EventDispatcherThread() override;

    // Returns at once; the handler takes part from the next round of the loop. Throws
    // InternalError when MaximumHandlers handlers are registered already.
    void addHandler(EventHandler* handler) override;
    // Returns when the dispatcher thread will not call the handler again (at once when that
    // thread has ended). Not on the dispatcher thread itself.
    void removeHandler(EventHandler* handler) override;

protected:
    void run() override;

private:
    Flag stop_{false, true};
    Reactor reactor_;
    std::unique_ptr<CommandQueue> queue_;
    std::atomic<int> handlers_{0};
};

} // namespace vx::sys
