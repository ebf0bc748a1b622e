#pragma once
// The device stack of the current generations: firmware check and update over DFU, transport,
// management channel, configuration, compatibility and model checks, capabilities, and the chip
// family's device class. Names beginning "NULLVX3" get the null device. Every step's failure is
// logged and becomes an outcome: nothing thrown reaches the caller, and with a refusal every
// object made on the way is gone before create returns.
//
// create runs on the device manager's thread. The factory owns one event dispatcher thread, on
// which the management channels of all its adapters receive.

#include "core/device/firmware/FirmwareCompatibilityEnforcer.h"
#include "core/device/stack/ConfigurationBackoff.h"
#include "core/device/stack/CoreServicesGate.h"
#include "core/device/stack/DeviceFactory.h"
#include "core/device/stack/DfuInterfaceFactory.h"
#include "core/device/stack/SkuChecker.h"
#include "core/platform/EventDispatcherThread.h"
#include "core/sys/engines/MessageQueue.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/properties/PropertiesRegistrar.h"
#include "core/sys/time/StopWatchClock.h"

#include <memory>
#include <string>

namespace vx::nazo::vx3::device {

class Vx3DeviceFactory : public DeviceFactory, public virtual sys::Logger::Logged {
public:
    // Not owned, outliving the factory: enforcer, messageQueue, registrar and clock (which times
    // the pauses of adapters that leave their configuration request unanswered). The devices
    // reach the message queue and the registrar only while the factory lives.
    Vx3DeviceFactory(FirmwareCompatibilityEnforcer& enforcer, sys::Sender& messageQueue,
                     sys::properties::ThreadSafePropertiesRegistrar& registrar,
                     std::unique_ptr<SkuChecker> skuChecker,
                     std::unique_ptr<libfirmwareupdater::DfuInterfaceFactory> dfuFactory,
                     const sys::Clock& clock = sys::StopWatchClock::instance());
    ~Vx3DeviceFactory() override;

    DeviceStack create(const std::string& connectionName,
                       DeviceManagementProtocolFactory& protocolFactory,
                       OutputFactory& outputFactory, DeviceDeleter deleter,
                       sys::ICommandQueueWriter& commandQueue,
                       std::unique_ptr<IManagementProtocolIoFactory> ioFactory,
                       transport::TransportFactory& transportFactory) override;
    void forget(const std::string& connectionName) override;

private:
    struct Parts;

    // Steps up to the firmware check; Built to go on.
    std::int32_t checkFirmware(const std::string& name, Parts& parts);
    // The rest, from the transport to the device class; may throw.
    std::int32_t build(const std::string& name, Parts& parts);
    std::int32_t buildDevice(const std::string& name, Parts& parts);

    // Shared with every device made: a device let go after the factory still has the thread
    // its channel is registered with.
    std::shared_ptr<sys::EventDispatcherThread> eventDispatcher_;
    FirmwareCompatibilityEnforcer& enforcer_;
    sys::Sender& messageQueue_;
    // Shared with every device made; closed when the factory ends.
    std::shared_ptr<CoreServicesGate> gate_;
    std::unique_ptr<libfirmwareupdater::DfuInterfaceFactory> dfuFactory_;
    std::unique_ptr<SkuChecker> skuChecker_;
    ConfigurationBackoff silentAdapters_;
};

// Messages sent to the core's message queue on the way.
namespace DeviceStackMessage {
constexpr std::uint32_t ConfigurationRead = 7;
constexpr std::uint32_t ModelRefused = 12;
} // namespace DeviceStackMessage

} // namespace vx::nazo::vx3::device
