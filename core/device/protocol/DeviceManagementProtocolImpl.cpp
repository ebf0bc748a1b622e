/*
 * Turns each device-level operation into a request on the channel and its reply into a record, a
 * bool or a unit count. Everything goes through request, which builds the message, fills in the
 * payload and waits for the answer; the plain on/off operations reach it by way of sendSwitch.
 * configureHead chains several steps: it reads the capabilities, works out the head's share of the
 * units and sends that share with setNazoConfiguration. No reply is kept between calls, so a
 * getter asks the adapter anew each time.
 */
#include "core/device/protocol/DeviceManagementProtocolImpl.h"

#include <sstream>

namespace vx::nazo::vx3::device {

DeviceManagementProtocolImpl::DeviceManagementProtocolImpl(ManagementProtocolIo& channel)
    : sys::Logger::Logged("DeviceManagementProtocol"), channel_(channel) {}

std::uint16_t DeviceManagementProtocolImpl::request(
    std::uint16_t id, std::initializer_list<std::uint8_t> payloadBytes, Message& reply) {
    Message message;
    channel_.buildRequest(id, static_cast<std::uint16_t>(payloadBytes.size()), message);
    // The copy relies on buildRequest having sized the message for the header and this many
    // payload bytes. An empty list copies nothing and sends a bare header.
    std::copy(payloadBytes.begin(), payloadBytes.end(), message.begin() + HeaderSize);
    return channel_.sendAndWait(message, reply);
}

std::optional<MemoryConfiguration> DeviceManagementProtocolImpl::getMemoryConfiguration() {
    Message reply;
    const std::uint16_t result = request(MessageId::MemoryConfiguration, {}, reply);
    if (result != Result::Success) {
        VX_LOG(sys::Logger::Info) << "no memory configuration: " << result;
        return std::nullopt;
    }
    // A successful reply can still end as nothing, because the decoder refuses a payload under 24
    // bytes. That case is logged with the size that came.
    auto memory = decodeMemoryConfiguration(reply);
    if (!memory)
        VX_LOG(sys::Logger::Info) << "memory configuration of " << payloadSize(reply)
                                  << " bytes is too short";
    return memory;
}

std::optional<DeviceConfig> DeviceManagementProtocolImpl::getDeviceConfig() {
    Message reply;
    const std::uint16_t result = request(MessageId::DeviceConfig, {}, reply);
    if (result != Result::Success) {
        VX_LOG(sys::Logger::Info) << "no device configuration: " << result;
        return std::nullopt;
    }
    // A short reply is not refused here: missing bytes read as zero, and a zero width, height or
    // pixel count takes its default.
    DeviceConfig config = decodeDeviceConfig(reply);
    // The version text is put together only when the line would be logged.
    if (isLogging(sys::Logger::Info)) {
        std::ostringstream version;
        sys::printVersion(version, config.firmwareVersion);
        VX_LOG(sys::Logger::Info) << (config.configFlag1 ? "flagged" : "regular") << " firmware "
                                  << version.str() << "." << config.firmwareBuild << ", memory "
                                  << config.memorySize;
    }
    return config;
}

std::optional<NazoCapabilities> DeviceManagementProtocolImpl::getCapabilities() {
    Message reply;
    const std::uint16_t result = request(MessageId::NazoCapabilities, {}, reply);
    if (result != Result::Success) {
        VX_LOG(sys::Logger::Info) << "no capabilities: " << result;
        return std::nullopt;
    }
    // A short reply still gives a record. If it ends before byte 8, unitCount reads as 0 and
    // configureHead then gives out 0 units.
    return decodeCapabilities(reply);
}

// Rounding up makes the early heads take full runs and the late ones the rest, or nothing. With 5
// units and 4 heads the run is (5 + 3) / 4 = 2, so the heads get {0, 2}, {2, 2}, {4, 1} and {6,
// 0}.
UnitShare shareUnits(std::uint32_t unitCount, std::uint32_t headCount, std::uint32_t head) {
    if (headCount == 0 || head >= headCount)
        return {};
    const std::uint32_t share = (unitCount + headCount - 1) / headCount;
    const std::uint32_t first = share * head;
    // The test for a start at or past the end must come before the subtraction, which is unsigned:
    // for the last head above, 5 - 6 would wrap to a huge count.
    const std::uint32_t count = first >= unitCount ? 0 : std::min(share, unitCount - first);
    return {first, count};
}

// Reads the capabilities on every call, before the head is checked, so even a head out of range
// costs a request. Both an unreadable record and a bad head give 0.
std::uint8_t DeviceManagementProtocolImpl::configureHead(std::uint8_t head,
                                                         std::uint8_t headCount) {
    const auto caps = getCapabilities();
    if (!caps) {
        VX_LOG(sys::Logger::Error) << "head " << int{head} << " not configured: no capabilities";
        return 0;
    }
    if (headCount == 0 || head >= headCount)
        return 0;
    // A head whose share is empty is still reported to the adapter, with a count of 0. The count
    // fits a byte because it never exceeds unitCount, itself a byte.
    const UnitShare share = shareUnits(caps->unitCount, headCount, head);
    // The adapter's answer does not change the share the head works with.
    setNazoConfiguration(head, caps->unitKind, static_cast<std::uint8_t>(share.first),
                         static_cast<std::uint8_t>(share.count));
    return static_cast<std::uint8_t>(share.count);
}

bool DeviceManagementProtocolImpl::setDebugLevel(std::uint16_t selector, std::uint8_t level) {
    Message reply;
    // The selector goes out low byte first, then the level: selector 0x0102 with level 3 is sent
    // as 02 01 03.
    const std::uint16_t result = request(
        MessageId::SetDebugLevel,
        {static_cast<std::uint8_t>(selector), static_cast<std::uint8_t>(selector >> 8), level},
        reply);
    if (result != Result::Success) {
        VX_LOG(requestFailureLevel(result, sys::Logger::Error))
            << "debug level " << int{level} << " for " << selector << " failed: " << result;
        return false;
    }
    VX_LOG(sys::Logger::Info) << "debug level " << int{level} << " set for " << selector;
    return true;
}

// The common path of the on/off requests: one payload byte, 1 or 0. The caller's failureLevel is
// not used directly but passed through requestFailureLevel together with the result.
bool DeviceManagementProtocolImpl::sendSwitch(std::uint16_t id, bool on, int failureLevel) {
    Message reply;
    const std::uint16_t result = request(id, {static_cast<std::uint8_t>(on ? 1 : 0)}, reply);
    if (result != Result::Success) {
        VX_LOG(requestFailureLevel(result, failureLevel))
            << messageName(id) << (on ? " on" : " off") << " failed: " << result;
        return false;
    }
    return true;
}

bool DeviceManagementProtocolImpl::enableButtonEvents(bool enable) {
    return sendSwitch(MessageId::EnableButtonEvent, enable,
                      enable ? sys::Logger::Error : sys::Logger::Warn);
}

bool DeviceManagementProtocolImpl::enableTraceEvents(bool enable) {
    return sendSwitch(MessageId::EnableTraceEvents, enable, sys::Logger::Error);
}

bool DeviceManagementProtocolImpl::setEcoMode(bool enable) {
    return sendSwitch(MessageId::SetEcoMode, enable, sys::Logger::Error);
}

// A true return does not mean that new text came. A caller that must tell the difference has to
// clear the text before the call.
bool DeviceManagementProtocolImpl::getTraceMessage(std::string& text) {
    Message reply;
    const std::uint16_t result = request(MessageId::GetTraceMessage, {}, reply);
    if (result != Result::Success && result != Result::Quiet) {
        VX_LOG(requestFailureLevel(result, sys::Logger::Error)) << "no trace message: " << result;
        return false;
    }
    // A payload of one byte is only the terminator, so it replaces the text with an empty string;
    // no payload at all leaves the text alone.
    if (auto received = decodeTraceText(reply))
        text = std::move(*received);
    return true;
}

bool DeviceManagementProtocolImpl::getEcoMode(EcoMode& mode) {
    Message reply;
    const std::uint16_t result = request(MessageId::GetEcoMode, {0}, reply);
    if (result != Result::Success) {
        VX_LOG(requestFailureLevel(result, sys::Logger::Error)) << "no eco mode: " << result;
        return false;
    }
    // The mode is written only after success, so a failed request leaves the caller's value as it
    // was. A successful reply without payload sets both flags to false.
    mode = decodeEcoMode(reply);
    return true;
}

bool DeviceManagementProtocolImpl::setNazoConfiguration(std::uint8_t head, std::uint8_t unitKind,
                                                        std::uint8_t firstUnit,
                                                        std::uint8_t unitCount) {
    Message reply;
    // The second payload byte is fixed at 0. Head 1 with two units from unit 2 on is sent as 1, 0,
    // unitKind, 2, 2.
    const std::uint16_t result =
        request(MessageId::NazoConfiguration, {head, 0, unitKind, firstUnit, unitCount}, reply);
    if (result != Result::Success) {
        VX_LOG(requestFailureLevel(result, sys::Logger::Error))
            << "units " << int{firstUnit} << "+" << int{unitCount} << " for head " << int{head}
            << " failed: " << result;
        return false;
    }
    return true;
}

std::unique_ptr<DeviceManagementProtocol>
DefaultDeviceManagementProtocolFactory::create(ManagementProtocolIo& channel) {
    return std::make_unique<DeviceManagementProtocolImpl>(channel);
}

} // namespace vx::nazo::vx3::device
