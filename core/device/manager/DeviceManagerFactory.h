#pragma once
// How the device manager obtains the component of the current generations: each create makes a
// fresh component with its own control factory, model check and device factory.

#include "core/device/firmware/FirmwareCompatibilityEnforcer.h"
#include "core/device/manager/DeviceManager.h"
#include "core/manager/component/DeviceManagerComponent.h"
#include "core/sys/engines/MessageQueue.h"
#include "core/sys/power/PowerChangeNotifierHub.h"
#include "core/sys/properties/PropertiesRegistrar.h"
#include "core/transport/DefaultTransportFactory.h"

#include <memory>

namespace vx::sys::option {
class MultiOption;
}
namespace vx::sys::usb {
class Bus;
}

namespace vx::nazo::vx3::device {

// The road to adapters on the network, which sends a desktop unencrypted and unauthenticated:
// empty (adapters stay on USB) unless the machine switch of the medium "VX3IP" is on.
transport::DefaultTransportFactory::NetworkRoad switchedNetworkRoad();

// The transport factories of this generation's adapters: USB over the bus, the network road as
// the machine switches it, and the machine's "Core" settings, whose "CopyUsbDataToFile" has what
// is written to an adapter captured. Every factory made shares one settings store, which lives
// as long as the last of them; all are used on the device manager's thread.
DeviceManager::TransportFactoryMaker adapterTransportFactories(sys::usb::Bus& bus);

class DeviceManagerFactory : public DeviceManagerComponentFactory {
public:
    // None owned; all outlive every component made. encoderSettings may be null.
    // The USB bus carries the adapters' transports and DFU interfaces.
    DeviceManagerFactory(const sys::option::MultiOption* encoderSettings,
                         FirmwareCompatibilityEnforcer& enforcer, sys::Sender& messageQueue,
                         sys::properties::ThreadSafePropertiesRegistrar& registrar,
                         sys::PowerChangeNotifierHub& powerHub, sys::usb::Bus& bus);

    // The Nazo manager is not used by this generation.
    std::unique_ptr<DeviceManagerComponent> create(NazoManager& nazoManager,
                                                   sys::ICommandQueueWriter& commandQueue) override;

private:
    const sys::option::MultiOption* encoderSettings_;
    FirmwareCompatibilityEnforcer& enforcer_;
    sys::Sender& messageQueue_;
    sys::properties::ThreadSafePropertiesRegistrar& registrar_;
    sys::PowerChangeNotifierHub& powerHub_;
    sys::usb::Bus& bus_;
};

} // namespace vx::nazo::vx3::device
