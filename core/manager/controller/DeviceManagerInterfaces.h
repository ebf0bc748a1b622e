#pragma once
// The three faces of the device manager that the viewer side uses. Every operation may be called
// from any thread but the device manager's own (whose availability handlers must post their work
// instead), and waits until the device-manager thread has carried it out.

#include "core/manager/nazo/DeviceEvents.h"
#include "core/manager/nazo/NazoControlRef.h"
#include "core/manager/nazo/NazoId.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::nazo {

// Which displays are available: a source of availability events, raised on the device-manager
// thread while the source's lock is held.
class NazoLocator : public sys::EventTemplate<NazoAvailabilityEvent>::Source {
public:
    // The NazoId texts of the displays available now. Throws what failed on the thread.
    virtual std::vector<std::string> availableDevices() = 0;
};

class NazoControlFactory {
public:
    virtual ~NazoControlFactory() = default;
    // Empty when the device cannot be opened; never throws for a failure on the thread.
    virtual std::shared_ptr<NazoControl> create(const NazoId& id, bool persistent) = 0;
};

// Throw what failed on the thread; a failure outside the vx::sys family arrives as
// ErrorCodeException 1.
class DevicePowerControl {
public:
    virtual ~DevicePowerControl() = default;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void monitorPowerOn() = 0;
    virtual void monitorPowerOff() = 0;
};

} // namespace vx::nazo
