/*
 * Runs a reactor loop on its own thread, with handlers counted by the callers and registered by
 * commands posted to the queue. The reactor waits without limit, so the queue's waitable and the
 * stop flag are handlers too: signalling either wakes it.
 */
#include "core/platform/EventDispatcherThread.h"

#include "core/sys/engines/AutoEventHandler.h"
#include "core/sys/engines/FunctorCommand.h"
#include "core/sys/errors/Exceptions.h"

namespace vx::sys {

namespace {
constexpr std::uint32_t RemovalSlice = 200000;
}

EventDispatcherThread::EventDispatcherThread()
    : Logger::Logged("EventDispatcherThread"),
      queue_(CommandQueue::create("EventDispatcherCommandQueue")) {
    if (!start())
        VX_LOG(Logger::Error) << "the dispatcher thread did not start";
}

EventDispatcherThread::~EventDispatcherThread() {
    stop_.raise();
    join(WaitForever);
    // The loop uses the queue until it ends, so the queue goes only after the join.
    queue_.reset();
}

void EventDispatcherThread::addHandler(EventHandler* handler) {
    // Claiming the slot before checking keeps two callers from both taking the last one.
    if (handlers_.fetch_add(1) >= MaximumHandlers) {
        handlers_.fetch_sub(1);
        throw InternalError("More than 62 handlers for one event dispatcher thread", 0);
    }
    queue_->post(FunctorCommand::create([this, handler] { reactor_.addHandler(handler); }));
}

void EventDispatcherThread::removeHandler(EventHandler* handler) {
    auto removal =
        std::make_shared<SyncCommandFunctor>([this, handler] { reactor_.removeHandler(handler); });
    queue_->post(removal);
    // A dispatcher thread that has ended runs nothing more: neither the removal nor the handler.
    while (!removal->getDone().wait(RemovalSlice)) {
        if (!isRunning()) {
            VX_LOG(Logger::Warn) << "the dispatcher thread has ended; removal not awaited";
            break;
        }
    }
    handlers_.fetch_sub(1);
}

void EventDispatcherThread::run() {
    // The empty callback only ends the wait; the loop condition then sees the flag.
    AutoEventHandler stopHandler(
        &reactor_, [] {}, &stop_);
    AutoEventHandler queueHandler(
        &reactor_, [this] { queue_->runAll(); }, &queue_->getWaitable());
    while (!stop_.wait(0))
        reactor_.waitAndDispatch(-1);
}

} // namespace vx::sys
