#pragma once
// Turns one connection name into a complete, running device of the current generations, or
// refuses with an outcome that tells the device manager whether to ask again. Called on the
// device manager's thread; never throws: every failure is logged and becomes an outcome.

#include "core/device/device/Device.h"
#include "core/device/protocol/DeviceManagementProtocol.h"
#include "core/device/protocol/ManagementProtocolIoImpl.h"
#include "core/sys/engines/ICommandQueue.h"
#include "core/transport/TransportFactory.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vx::nazo::vx3::device {

class OutputFactory;

namespace DeviceOutcome {
constexpr std::int32_t Built = 0;
// Not now (firmware being assessed, no reply yet, partner not seen): ask again later.
constexpr std::int32_t NotNow = 1;
// Not usable: ask again only when the name arrives anew.
constexpr std::int32_t NotUsable = 2;
} // namespace DeviceOutcome

struct DeviceStack {
    // Set only when the outcome is Built.
    std::shared_ptr<Device> device;
    std::int32_t outcome = DeviceOutcome::NotUsable;
};

// Runs instead of delete when the last owner lets a device go, on whichever thread that is;
// it must destroy the device.
using DeviceDeleter = std::function<void(Device*)>;

class DeviceFactory {
public:
    virtual ~DeviceFactory() = default;
    // The factories are made by the caller for this one call; the transport factory knows the
    // name already. With any outcome but Built nothing of the stack outlives the call.
    virtual DeviceStack create(const std::string& connectionName,
                               DeviceManagementProtocolFactory& protocolFactory,
                               OutputFactory& outputFactory, DeviceDeleter deleter,
                               sys::ICommandQueueWriter& commandQueue,
                               std::unique_ptr<IManagementProtocolIoFactory> ioFactory,
                               transport::TransportFactory& transportFactory) = 0;
    // The name has left: what the factory kept of its earlier attempts is dropped, so that a
    // new arrival of it is tried at once.
    virtual void forget(const std::string& connectionName) = 0;
};

} // namespace vx::nazo::vx3::device
