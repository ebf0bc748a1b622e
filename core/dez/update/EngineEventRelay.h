#pragma once
// Carries the engine logic's events to the engine's subscribers on a thread of its own.
//
// The painter writes its update operations under its own lock and, while the queue is full,
// waits there for the engine to make room; the canvas hands the engine's events to the painter
// under a lock the painter's writes hold too. Were the events delivered on the engine thread,
// the engine would wait for that lock while the painter waits for the engine. The engine thread
// therefore only queues each event here, under a lock nobody holds for long, and never waits for
// the painter; this thread does the delivery, and may wait for the painter without holding up
// the engine.

#include "core/dez/update/UpdateEngineTypes.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/sys/threads/Flag.h"
#include "core/sys/threads/Thread.h"

#include <atomic>
#include <deque>

namespace vx::dez::update {

class EngineEventRelay : public sys::Thread, public sys::EventTemplate<UpdateEngineEvent>::Handler {
public:
    using Source = sys::EventTemplate<UpdateEngineEvent>::Source;
    // Delivers to the handlers of `downstream`, which outlives the relay.
    EngineEventRelay(const std::string& context, Source& downstream);
    ~EngineEventRelay() override;

    // On the engine thread: queues the event and returns at once.
    void handle(const Source* source, const UpdateEngineEvent& event) override;

    static constexpr std::uint32_t SlowStopUs = 10000000;

    // Ends the delivery thread; events still queued are dropped. Owner's thread.
    void stop();

protected:
    void run() override;

private:
    // The tests' view of the events waiting for delivery.
    friend struct EngineEventRelayTestAccess;

    std::size_t queued() const;

    Source& downstream_;
    mutable sys::CriticalSection lock_;
    std::deque<UpdateEngineEvent> events_;
    sys::Flag arrived_{false, false};
    std::atomic<bool> stopping_{false};
};

} // namespace vx::dez::update
