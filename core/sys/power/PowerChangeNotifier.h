#pragma once
// Publishes power changes to its subscribers, synchronously on the caller's thread (the host's
// power call) while it holds its source lock: a handler must not wait for another thread that
// may publish on the same notifier.

#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/power/PowerChangeEvent.h"

namespace vx::sys {

class PowerChangeNotifier : public virtual Logger::Logged,
                            public EventTemplate<PowerChangeEvent>::Source {
public:
    // Each publishes an event of its type with an empty payload.
    virtual void notifyResume() { publish(PowerChangeEvent::Resume); }
    virtual void notifySuspend() { publish(PowerChangeEvent::Suspend); }
    virtual void notifyMonitorPowerOn() { publish(PowerChangeEvent::MonitorPowerOn); }
    virtual void notifyMonitorPowerOff() { publish(PowerChangeEvent::MonitorPowerOff); }

private:
    void publish(PowerChangeEvent::Type type) {
        const PowerChangeEvent event{type, nullptr};
        notify(event);
    }
};

} // namespace vx::sys
