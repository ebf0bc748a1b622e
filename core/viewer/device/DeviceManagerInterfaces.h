#pragma once
// What the viewers need of the device manager: which outputs are available (the locator and its
// events), a control per output (the control factory) and the power changes of the devices.
// Every call may wait for the device manager's own thread; none may be made from a handler of
// the locator's events, which run on that thread.

#include "core/manager/nazo/NazoId.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/viewer/device/NazoControl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::viewer::nazo {

// One display of one adapter: the adapter's connection name and the display index; text form
// "name^index".
using NazoId = vx::nazo::NazoId;

struct NazoAvailabilityEvent {
    enum Kind : std::int32_t {
        Available = 1,
        ClientAttached = 2,
        ClientDetached = 3,
        Unavailable = 4,
    };
    std::int32_t kind = Available;
    // The output's identifier (NazoId text form).
    std::string id;
    // Kind 2: the client now holding the adapter.
    std::string client;
};

class NazoLocator : public sys::EventTemplate<NazoAvailabilityEvent>::Source {
public:
    ~NazoLocator() override = default;
    // The identifiers of the outputs available now.
    virtual void availableDevices(std::vector<std::string>& ids) = 0;
};

class NazoControlFactory {
public:
    virtual ~NazoControlFactory() = default;
    // Empty when the output is unknown or cannot be opened; never throws for that.
    virtual std::shared_ptr<NazoControl> create(const NazoId& id, bool persistent) = 0;
};

class DevicePowerControl {
public:
    virtual ~DevicePowerControl() = default;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void monitorPowerOn() = 0;
    virtual void monitorPowerOff() = 0;
};

} // namespace vx::viewer::nazo
