/*
 * Reads, classifies and builds management message frames held in plain byte vectors.
 * Classification checks the framing first and then uses the id to separate events from replies;
 * frameMessage writes the same header fields that the readers pick out.
 */
#include "core/device/protocol/ManagementMessage.h"

#include <cstring>

namespace vx::nazo::vx3::device {

std::string messageName(std::uint16_t id) {
    for (const auto& entry : MessageNames)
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
    // A bare 22-byte header must state 20. A message of 4 to 21 bytes can pass too, and
    // messageStatus then gives 0 for it.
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

// Does no size check: the pointer may be read only for as many bytes as payloadSize reports.
const std::uint8_t* payload(const Message& message) {
    return message.data() + HeaderSize;
}

Message frameMessage(std::uint16_t id, std::uint16_t counter, std::uint16_t status,
                     const std::vector<std::uint8_t>& payloadBytes) {
    Message message(HeaderSize + payloadBytes.size(), 0);
    // A 4-byte payload makes 26 bytes in all and a length field of 24.
    writeU16(message.data(), static_cast<std::uint16_t>(message.size() - 2));
    writeU16(message.data() + 2, id);
    writeU16(message.data() + 4, counter);
    writeU16(message.data() + 20, status);
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!payloadBytes.empty())
        std::memcpy(message.data() + HeaderSize, payloadBytes.data(), payloadBytes.size());
    return message;
}

} // namespace vx::nazo::vx3::device
