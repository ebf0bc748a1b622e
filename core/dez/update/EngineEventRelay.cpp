#include "core/dez/update/EngineEventRelay.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/threads/IWaitable.h"

namespace vx::dez::update {

EngineEventRelay::EngineEventRelay(const std::string& context, Source& downstream)
    : sys::Logger::Logged("UpdateEngineEvents", context), downstream_(downstream) {}

EngineEventRelay::~EngineEventRelay() {
    stop();
}

void EngineEventRelay::handle(const Source*, const UpdateEngineEvent& event) {
    {
        sys::ScopedLock lock(lock_);
        // A painter only needs the newest event of each kind, in the order of the newest ones:
        // an older one of the same kind is replaced, so a painter that stops taking events
        // costs two records, not a queue that grows for as long as it is stuck.
        std::erase_if(events_,
                      [&](const UpdateEngineEvent& queued) { return queued.kind == event.kind; });
        events_.push_back(event);
    }
    arrived_.raise();
}

void EngineEventRelay::stop() {
    if (stopping_.exchange(true))
        return;
    arrived_.raise();
    // The thread reads this object: it cannot be left running. What it waits for, the painter's
    // and the canvas's locks, is held only for bounded steps, so a stop that takes longer than
    // this is logged once for what it shows.
    if (join(SlowStopUs))
        return;
    VX_LOG(sys::Logger::Error) << "the engine's event thread has not ended after "
                               << SlowStopUs / 1000 << " ms: a painter holds it";
    join(sys::WaitForever);
}

std::size_t EngineEventRelay::queued() const {
    sys::ScopedLock lock(lock_);
    return events_.size();
}

void EngineEventRelay::run() {
    while (!stopping_.load()) {
        arrived_.wait(sys::WaitForever);
        while (!stopping_.load()) {
            UpdateEngineEvent event;
            {
                sys::ScopedLock lock(lock_);
                if (events_.empty())
                    break;
                event = events_.front();
                events_.pop_front();
            }
            try {
                downstream_.notify(event);
            } catch (...) {
                VX_LOG(sys::Logger::Error)
                    << "engine event handler failed: " << sys::describeCurrentException();
            }
        }
    }
}

} // namespace vx::dez::update
