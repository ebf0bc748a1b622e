#pragma once
// The core's one power-change notifier: the host's power entry point calls it, the components
// that drive adapters subscribe to it. It can also listen to other notifiers and re-publish their
// events as its own.

#include "core/sys/CriticalSection.h"
#include "core/sys/PowerChangeNotifier.h"

#include <list>

namespace vx::sys {

class PowerChangeNotifierHub : public PowerChangeNotifier,
                               public EventTemplate<PowerChangeEvent>::Handler {
public:
    using Source = EventTemplate<PowerChangeEvent>::Source;

    PowerChangeNotifierHub();
    // Leaves every upstream source. Subscribers must have left before.
    ~PowerChangeNotifierHub() override;

    // Re-publishes the event to the hub's own handlers, with the hub as the source.
    void handle(const Source* source, const PowerChangeEvent& event) override;

    // Subscribes the hub to an upstream source (not owned; it must outlive the hub or be left
    // with stopListening first).
    void listenTo(Source* upstream);
    void stopListening(Source* upstream);

private:
    CriticalSection upstreamLock_;
    std::list<Source*> upstream_;
};

} // namespace vx::sys
