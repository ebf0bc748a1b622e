/*
 * Wires up the device-manager component from its parts and hands it two callables that it keeps
 * for its whole life: one makes a transport factory for a connection name, the other tells whether
 * an arrival's device is still on the bus. Both refer to the USB bus without owning it. What is
 * read once, the settings store, is separated from what is asked for each connection, the network
 * switch.
 */
#include "core/device/manager/DeviceManagerFactory.h"

#include "core/device/control/NazoControlFactory.h"
#include "core/device/manager/DeviceManager.h"
#include "core/device/stack/DfuInterfaceFactory.h"
#include "core/device/stack/SkuChecker.h"
#include "core/device/stack/Vx3DeviceFactory.h"
#include "core/legacy/network/NetworkMedia.h"
#include "core/platform/usb/Bus.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/settings/PersistExceptions.h"
#include "core/sys/time/StopWatchClock.h"
#include "core/transport/network/NetworkRoad.h"

#include <algorithm>

namespace vx::nazo::vx3::device {

transport::DefaultTransportFactory::NetworkRoad switchedNetworkRoad() {
    if (!networkMediumEnabled("VX3IP"))
        return {};
    return transport::networkRoad();
}

DeviceManager::TransportFactoryMaker adapterTransportFactories(sys::usb::Bus& bus) {
    std::shared_ptr<sys::option::DataStore> settings;
    try {
        // The pointer is set only when the constructor succeeds, so a PersistException leaves it
        // null and the component is still made. Exceptions of other types leave this function.
        settings = std::make_shared<sys::option::RegistryDataStore>("Core", false);
    } catch (const sys::PersistException& failure) {
        const sys::Logger::Logged reader("DeviceManagerFactory");
        VX_LOG_AT(reader, sys::Logger::Warn)
            << "the \"Core\" settings cannot be read: no USB traffic is captured ("
            << failure.what() << ")";
    }
    // The transports of this generation get no host services table.
    return [&bus, settings](const std::string& name) {
        // The switch is asked again on each call, so a change reaches the next factory made, while
        // those already made keep the road they were given.
        return std::make_unique<transport::DefaultTransportFactory>(
            name, settings, bus, switchedNetworkRoad(), sys::StopWatchClock::instance());
    };
}

DeviceManagerFactory::DeviceManagerFactory(
    const sys::option::MultiOption* encoderSettings, FirmwareCompatibilityEnforcer& enforcer,
    sys::Sender& messageQueue, sys::properties::ThreadSafePropertiesRegistrar& registrar,
    sys::PowerChangeNotifierHub& powerHub, sys::usb::Bus& bus)
    : encoderSettings_(encoderSettings), enforcer_(enforcer), messageQueue_(messageQueue),
      registrar_(registrar), powerHub_(powerHub), bus_(bus) {}

std::unique_ptr<DeviceManagerComponent>
DeviceManagerFactory::create(NazoManager&, sys::ICommandQueueWriter& commandQueue) {
    auto controls = std::make_unique<NazoControlFactoryImpl>();
    auto devices = std::make_unique<Vx3DeviceFactory>(
        enforcer_, messageQueue_, registrar_, std::make_unique<DefaultSkuChecker>(),
        std::make_unique<libfirmwareupdater::RealDfuInterfaceFactory>(
            bus_, sys::StopWatchClock::instance()));
    // The lambda below captures this reference and not the factory's this pointer, so the
    // component does not depend on the factory staying alive.
    sys::usb::Bus& bus = bus_;
    return std::make_unique<DeviceManager>(
        encoderSettings_, std::move(devices), std::move(controls), commandQueue, powerHub_,
        adapterTransportFactories(bus_), [&bus](const sys::WeakIdentity& arrival) {
            // The list holds shared ownership, so no device in it can be destroyed during the
            // comparison; an empty list gives false.
            const std::vector<std::shared_ptr<sys::usb::Device>> present = bus.getDevices();
            return std::any_of(present.begin(), present.end(),
                               [&arrival](const auto& device) { return arrival.isOf(device); });
        });
}

} // namespace vx::nazo::vx3::device
