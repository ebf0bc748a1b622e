#include "core/device/protocol/ManagementMessage.h"

#include <cstring>

namespace vx::nazo::vx3::device {

namespace management_message {

struct NamedId {
    std::uint16_t id;
    const char* name;
};

constexpr NamedId Names[] = {
    {0, "DeviceConfig"},
    {1, "DeviceString"},
    {2, "GetPowerStage"},
    {3, "SetPowerState"},
    {4, "ReadGPIO"},
    {5, "SetGPIO"},
    {6, "MemoryConfiguration"},
    {7, "EnableButtonEvent"},
    {8, "SetDebugLevel"},
    {9, "GetEcoMode"},
    {10, "SetEcoMode"},
    {11, "EnableTraceEvents"},
    {12, "GetTraceMessage"},
    {32, "OutputConfig"},
    {33, "EDID"},
    {34, "SetVideoMode"},
    {35, "SetOutputAssignment"},
    {36, "GetOutputAssignment"},
    {37, "GetDDC"},
    {38, "SetDDC"},
    {39, "LatestFrameFlip"},
    {40, "EnableFrameFlip"},
    {41, "EnableFrameOverRun"},
    {42, "EnableOutputPlug"},
    {43, "GetVideoMode"},
    {44, "ColourSpaceTransform"},
    {45, "ColourSpaceLookup"},
    {46, "SetPowerSaving"},
    {47, "SetBlanking"},
    {48, "NazoCapabilities"},
    {49, "NazoConfiguration"},
    {64, "SetOutputConfig"},
    {65, "SetHardwareCursorData"},
    {66, "SetHardwareCursorFormat"},
    {67, "SetHardwareCursorPosition"},
    {68, "GetBacklightBrightness"},
    {69, "SetBacklightBrightness"},
    {70, "GetContrast"},
    {71, "SetContrast"},
    {72, "GetPanelProperty"},
    {73, "SetPanelProperty"},
    {74, "GetHeadGroupConfiguration"},
    {75, "SetOutputActive"},
    {76, "EnableHeadGroupPlugEvent"},
    {77, "SetLinkLimits"},
    {128, "FrameFlip"},
    {129, "FrameOverrun"},
    {130, "OutputPlug"},
    {133, "ButtonEvent"},
    {134, "TraceEvent"},
    {135, "HeadGroupEvent"},
};

} // namespace management_message

std::string messageName(std::uint16_t id) {
    for (const auto& entry : management_message::Names)
        if (entry.id == id)
            return entry.name;
    return "Unknown";
}

bool isEventId(std::uint16_t id) {
    return id >= 128 && id <= 135 && id != 131;
}

ReceivedKind classifyReceived(const Message& message) {
    if (message.size() < 4)
        return ReceivedKind::TooShort;
    if (messageLengthField(message) != message.size() - 2)
        return ReceivedKind::BadLength;
    return isEventId(messageIdOf(message)) ? ReceivedKind::Event : ReceivedKind::Reply;
}

std::uint16_t messageLengthField(const Message& message) {
    return message.size() >= 2 ? readU16(message.data()) : 0;
}

std::uint16_t messageIdOf(const Message& message) {
    return message.size() >= 4 ? readU16(message.data() + 2) : 0;
}

std::uint16_t messageStatus(const Message& message) {
    return message.size() >= HeaderSize ? readU16(message.data() + 20) : 0;
}

std::size_t payloadSize(const Message& message) {
    return message.size() > HeaderSize ? message.size() - HeaderSize : 0;
}

const std::uint8_t* payload(const Message& message) {
    return message.data() + HeaderSize;
}

Message frameMessage(std::uint16_t id, std::uint16_t counter, std::uint16_t status,
                     const std::vector<std::uint8_t>& payloadBytes) {
    Message message(HeaderSize + payloadBytes.size(), 0);
    writeU16(message.data(), static_cast<std::uint16_t>(message.size() - 2));
    writeU16(message.data() + 2, id);
    writeU16(message.data() + 4, counter);
    writeU16(message.data() + 20, status);
    if (!payloadBytes.empty())
        std::memcpy(message.data() + HeaderSize, payloadBytes.data(), payloadBytes.size());
    return message;
}

} // namespace vx::nazo::vx3::device
