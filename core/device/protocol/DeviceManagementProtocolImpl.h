/*
 * Declares the channel-backed form of the device protocol, in which public operations share two
 * private helpers for sending. It holds only a reference to the channel, which must therefore stay
 * alive as long as the object does.
 */
#pragma once

#include "core/device/protocol/DeviceManagementProtocol.h"
#include "core/sys/logger/Logged.h"

namespace vx::nazo::vx3::device {

class DeviceManagementProtocolImpl : public DeviceManagementProtocol, public sys::Logger::Logged {
public:
    explicit DeviceManagementProtocolImpl(ManagementProtocolIo& channel);

    std::optional<MemoryConfiguration> getMemoryConfiguration() override;
    std::optional<DeviceConfig> getDeviceConfig() override;
    std::optional<NazoCapabilities> getCapabilities() override;
    std::uint8_t configureHead(std::uint8_t head, std::uint8_t headCount) override;
    bool setDebugLevel(std::uint16_t selector, std::uint8_t level) override;
    bool enableButtonEvents(bool enable) override;
    bool enableTraceEvents(bool enable) override;
    bool getTraceMessage(std::string& text) override;
    bool getEcoMode(EcoMode& mode) override;
    bool setEcoMode(bool enable) override;
    bool setNazoConfiguration(std::uint8_t head, std::uint8_t unitKind, std::uint8_t firstUnit,
                              std::uint8_t unitCount) override;

private:
    // One request with the payload bytes given; the result of sendAndWait.
    std::uint16_t request(std::uint16_t id, std::initializer_list<std::uint8_t> payloadBytes,
                          Message& reply);
    // Sends 1 or 0 as the whole payload and reduces the result to success or failure; failureLevel
    // is the log level the caller proposes for a failure.
    bool sendSwitch(std::uint16_t id, bool on, int failureLevel);

    // Not owned. The operations add no lock of their own around it.
    ManagementProtocolIo& channel_;
};

} // namespace vx::nazo::vx3::device
