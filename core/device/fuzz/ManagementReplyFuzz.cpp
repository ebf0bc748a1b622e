// Messages from the adapter: the framing check of the channel and every decoder of a reply or
// event, on arbitrary bytes.
#include "core/device/protocol/DeviceRecords.h"
#include "core/device/protocol/HeadGroupManagementProtocol.h"
#include "core/device/protocol/ManagementMessage.h"
#include "core/device/protocol/OutputConfig.h"

#include <cstddef>
#include <cstdint>

using namespace vx::nazo::vx3::device;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Message message(data, data + size);
    // Only messages that pass the framing check reach the decoders. Each of those goes to every
    // decoder whatever its message id says, so a decoder also meets messages that were meant for
    // another one.
    const ReceivedKind kind = classifyReceived(message);
    if (kind == ReceivedKind::TooShort || kind == ReceivedKind::BadLength)
        return 0;
    (void)messageName(messageIdOf(message));
    (void)messageStatus(message);
    // The head count goes on to depthOfFlag just as it was decoded, with no range check in
    // between.
    const DeviceConfig config = decodeDeviceConfig(message);
    (void)depthOfFlag(config.headCount);
    (void)decodeMemoryConfiguration(message);
    (void)decodeCapabilities(message);
    (void)decodeEcoMode(message);
    (void)decodeTraceText(message);
    // The name lookups need a decoded record, and get whatever kind and presence values it holds.
    if (const auto output = decodeOutputConfig(message)) {
        (void)connectorKindName(output->connectorKind);
        (void)monitorPresenceName(output->monitorPresence);
    }
    (void)decodeHeadGroupConfiguration(message);
    return 0;
}
