#pragma once
// The adapter-level property object every device owns: answers eco-mode queries and changes
// addressed to the device's name. Requests run on the command queue's thread (the device
// manager's), one at a time.

#include "core/device/protocol/DeviceManagementProtocol.h"
#include "core/sys/engines/ICommandQueue.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/properties/PropertiesEvents.h"

#include <cstdint>
#include <string>

namespace vx::nazo::vx3::device {

namespace DevicePropertyRequest {
constexpr std::uint32_t SetEcoMode = 0;
constexpr std::uint32_t QueryEcoMode = 1;
} // namespace DevicePropertyRequest

namespace DevicePropertyReport {
// Content {supported, enabled}; {0, 0} when the adapter did not answer.
constexpr std::uint32_t EcoModeQueried = 0;
constexpr std::uint32_t EcoModeChanged = 1;
} // namespace DevicePropertyReport

class Vx3DeviceProperties : public sys::properties::PropertiesEvents, public sys::Logger::Logged {
public:
    // The protocol, registrar and queue are not owned and outlive the object.
    Vx3DeviceProperties(std::string name, sys::properties::ThreadSafePropertiesRegistrar* registrar,
                        DeviceManagementProtocol& deviceProtocol,
                        sys::ICommandQueueWriter* commandQueue);
    ~Vx3DeviceProperties() override;
    Vx3DeviceProperties(const Vx3DeviceProperties&) = delete;
    Vx3DeviceProperties& operator=(const Vx3DeviceProperties&) = delete;

    void handleAdapterPropertyEvent(const sys::properties::AdapterPropertyEvent& request) override;

private:
    void reportEcoMode(std::uint32_t kind);

    DeviceManagementProtocol& deviceProtocol_;
    std::string target_;
};

} // namespace vx::nazo::vx3::device
