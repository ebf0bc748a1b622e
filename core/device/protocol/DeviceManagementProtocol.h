#pragma once
// The device-level messages of an adapter: configuration, memory configuration, capabilities,
// the division of units among heads, button and trace events, eco mode and debug level. Every
// operation is synchronous and never throws: a failed request is logged and reported through the
// result (an empty record, false, or 0 units). Any thread.

#include "core/device/protocol/DeviceRecords.h"
#include "core/device/protocol/ManagementProtocolIo.h"

#include <memory>
#include <optional>
#include <string>

namespace vx::nazo::vx3::device {

class DeviceManagementProtocol {
public:
    DeviceManagementProtocol() = default;
    DeviceManagementProtocol(const DeviceManagementProtocol&) = delete;
    DeviceManagementProtocol& operator=(const DeviceManagementProtocol&) = delete;
    virtual ~DeviceManagementProtocol() = default;

    virtual std::optional<MemoryConfiguration> getMemoryConfiguration() = 0;
    virtual std::optional<DeviceConfig> getDeviceConfig() = 0;
    virtual std::optional<NazoCapabilities> getCapabilities() = 0;
    // The units given to the head, sent to the adapter as its share; 0 when none.
    virtual std::uint8_t configureHead(std::uint8_t head, std::uint8_t headCount) = 0;
    virtual bool setDebugLevel(std::uint16_t selector, std::uint8_t level) = 0;
    virtual bool enableButtonEvents(bool enable) = 0;
    virtual bool enableTraceEvents(bool enable) = 0;
    // True for status 0 and 11 ("nothing waiting"); the text changes only when the reply carries
    // a payload.
    virtual bool getTraceMessage(std::string& text) = 0;
    virtual bool getEcoMode(EcoMode& mode) = 0;
    virtual bool setEcoMode(bool enable) = 0;
    virtual bool setNazoConfiguration(std::uint8_t head, std::uint8_t unitKind,
                                      std::uint8_t firstUnit, std::uint8_t unitCount) = 0;
};

// The units of each head when `unitCount` units are shared among `headCount` heads in contiguous
// runs of ceil(units / heads): {first unit, count} of head `head`; {0, 0} for a head out of range.
struct UnitShare {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};
UnitShare shareUnits(std::uint32_t unitCount, std::uint32_t headCount, std::uint32_t head);

class DeviceManagementProtocolFactory {
public:
    virtual ~DeviceManagementProtocolFactory() = default;
    // The channel outlives the protocol.
    virtual std::unique_ptr<DeviceManagementProtocol> create(ManagementProtocolIo& channel) = 0;
};

class DefaultDeviceManagementProtocolFactory : public DeviceManagementProtocolFactory {
public:
    std::unique_ptr<DeviceManagementProtocol> create(ManagementProtocolIo& channel) override;
};

} // namespace vx::nazo::vx3::device
