#pragma once
// The device manager of all adapter generations as the director holds it: the device manager's
// thread with its components (the first generation's and the current generations'), the firmware
// compatibility enforcer and the property registrar both components register with, and the three
// faces the viewers use.

#include "core/device/firmware/FirmwareCompatibilityEnforcer.h"
#include "core/entry/director/DisplayComponents.h"
#include "core/manager/controller/DeviceManager.h"
#include "core/sys/properties/PropertiesRegistrar.h"
#include "core/viewer/device/ViewerDeviceManager.h"

#include <memory>

namespace vx::tk::posixvxm {

class DisplayDeviceManager : public viewer::nazo::ViewerDeviceManager,
                             private viewer::nazo::NazoLocator,
                             private viewer::nazo::NazoControlFactory,
                             private viewer::nazo::DevicePowerControl,
                             private sys::EventTemplate<nazo::NazoAvailabilityEvent>::Handler {
public:
    // The arguments' stores, queue and hub outlive the object. Throws what the device manager's
    // start throws.
    explicit DisplayDeviceManager(const DeviceManagerArguments& arguments);
    ~DisplayDeviceManager() override;

    viewer::nazo::NazoLocator& locator() override { return *this; }
    viewer::nazo::NazoControlFactory& controlFactory() override { return *this; }
    viewer::nazo::DevicePowerControl& powerControl() override { return *this; }

private:
    void availableDevices(std::vector<std::string>& ids) override;
    std::shared_ptr<viewer::nazo::NazoControl> create(const nazo::NazoId& id,
                                                      bool persistent) override;
    void suspend() override;
    void resume() override;
    void monitorPowerOn() override;
    void monitorPowerOff() override;
    // Re-raises the device manager's availability events to the viewers, on its thread.
    void handle(const sys::EventTemplate<nazo::NazoAvailabilityEvent>::Source* source,
                const nazo::NazoAvailabilityEvent& event) override;

    std::unique_ptr<nazo::vx3::device::FirmwareCompatibilityEnforcer> enforcer_;
    sys::properties::PropertiesRegistrarNull noProperties_;
    sys::properties::ThreadSafePropertiesRegistrar registrar_;
    std::unique_ptr<nazo::DeviceManager> manager_;
};

// The core's own: the device manager above and the viewer provider over it.
DisplayComponents coreDisplayComponents();

} // namespace vx::tk::posixvxm
