#include "core/device/manager/DeviceManagerFactory.h"

#include "core/device/control/NazoControlFactory.h"
#include "core/device/manager/DeviceManager.h"
#include "core/device/stack/DfuInterfaceFactory.h"
#include "core/device/stack/SkuChecker.h"
#include "core/device/stack/Vx3DeviceFactory.h"
#include "core/legacy/network/NetworkMedia.h"
#include "core/platform/usb/Bus.h"
#include "core/sys/time/StopWatchClock.h"
#include "core/transport/network/NetworkRoad.h"

namespace vx::nazo::vx3::device {

transport::DefaultTransportFactory::NetworkRoad switchedNetworkRoad() {
    if (!networkMediumEnabled("VX3IP"))
        return {};
    return transport::networkRoad();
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
    sys::usb::Bus& bus = bus_;
    // The transports of this generation get no host services table.
    auto transports = [&bus](const std::string& name) {
        return std::make_unique<transport::DefaultTransportFactory>(
            name, nullptr, bus, switchedNetworkRoad(), sys::StopWatchClock::instance());
    };
    return std::make_unique<DeviceManager>(encoderSettings_, std::move(devices),
                                           std::move(controls), commandQueue, powerHub_,
                                           std::move(transports));
}

} // namespace vx::nazo::vx3::device
