#pragma once
// The core's one power-change notifier: the host's power entry point calls it, the components
// that drive adapters subscribe to it. It can also listen to other notifiers and re-publish their
// events as its own.

#include "core/sys/libutils/event/Forwarder.h"
#include "core/sys/power/PowerChangeNotifier.h"
#include "core/sys/threads/CriticalSection.h"

#include <list>

namespace vx::sys {

// Upstream events are re-published to the hub's own handlers, with the hub as the source.
class PowerChangeNotifierHub : public DeriveAndForwardEvent<PowerChangeNotifier, PowerChangeEvent> {
public:
    using Source = EventTemplate<PowerChangeEvent>::Source;

    PowerChangeNotifierHub();
    // Leaves every upstream source. Subscribers must have left before.
    ~PowerChangeNotifierHub() override;

    // Subscribes the hub to an upstream source (not owned; it must outlive the hub or be left
    // with stopListening first).
    void listenTo(Source* upstream);
    void stopListening(Source* upstream);

private:
    CriticalSection upstreamLock_;
    std::list<Source*> upstream_;
};

} // namespace vx::sys
