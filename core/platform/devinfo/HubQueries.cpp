/*
 * Asks a hub's driver about its ports and, through a port, for the descriptors of the device
 * attached there. getNodeConnection() turns a port index into a NodeConnection that keeps the
 * answered record, and later descriptor requests take their connection index from that record. Raw
 * answers then go to the descriptor parsing functions, which check them before text is taken out.
 * A connection whose query failed has a null hub, which stops its descriptor requests before they
 * reach the driver.
 */
#include "core/platform/devinfo/HubQueries.h"

#include "core/platform/devinfo/DescriptorParsing.h"
#include "os/DeviceInfo.h"

#include <cstring>

namespace vx::sys::win32::device {

namespace {

// The high byte is the descriptor type and the low byte its index, so string 2 is asked for as
// 0x0302.
constexpr std::uint16_t hubStringDescriptorValue = 0x0300;
constexpr std::uint16_t hubConfigurationDescriptorValue = 0x0200;
constexpr std::uint16_t hubStringDescriptorLength = 255;
constexpr std::uint16_t hubConfigurationHeaderLength = 9;

} // namespace

bool deviceIoControl(os::Handle handle, std::uint32_t code, const std::vector<std::uint8_t>& input,
                     std::vector<std::uint8_t>& output, std::uint32_t& returned) {
    // Cleared first so that a failed call leaves no old count behind. Callers here pass one vector
    // as both input and output; its size stays the same, and only `returned` tells how much was
    // filled.
    returned = 0;
    return os::devices::deviceIoControl(handle, code, input.data(),
                                        static_cast<std::uint32_t>(input.size()), output.data(),
                                        static_cast<std::uint32_t>(output.size()), returned);
}

std::uint32_t getHubPortCount(os::Handle hub) {
    std::vector<std::uint8_t> buffer(nodeInformationSize, 0);
    std::uint32_t returned = 0;
    if (!deviceIoControl(hub, os::devices::IoctlUsbGetNodeInformation, buffer, buffer, returned)) {
        return 0;
    }
    std::uint32_t nodeType = 0;
    std::memcpy(&nodeType, buffer.data(), 4);
    if (nodeType == 0) {
        // The hub descriptor follows the 4-byte node type, and its port count comes after its
        // length and type bytes: 4 + 2 = 6.
        return buffer[6];
    }
    if (nodeType == 1) {
        std::uint32_t interfaces = 0;
        std::memcpy(&interfaces, buffer.data() + 4, 4);
        return interfaces;
    }
    return 0;
}

NodeConnection getNodeConnection(os::Handle hub, std::uint32_t portIndex) {
    std::vector<std::uint8_t> buffer(nodeConnectionInformationSize, 0);
    // USB ports are numbered from 1, so index 0 asks about connection 1.
    const std::uint32_t connectionIndex = portIndex + 1;
    std::memcpy(buffer.data(), &connectionIndex, 4);
    std::uint32_t returned = 0;
    if (!deviceIoControl(hub, os::devices::IoctlUsbGetNodeConnectionInformation, buffer, buffer,
                         returned)) {
        // The zeroed record is long enough for the fixed offsets the accessors read, the highest
        // being 24, so they return zeros instead of running past the end.
        return NodeConnection(nullptr, std::vector<std::uint8_t>(nodeConnectionHeaderSize, 0));
    }
    return NodeConnection(hub, std::move(buffer));
}

std::uint32_t NodeConnection::connectionIndex() const {
    std::uint32_t index = 0;
    std::memcpy(&index, record_.data(), 4);
    return index;
}

std::vector<std::uint8_t> NodeConnection::requestDescriptor(std::uint16_t value,
                                                            std::uint16_t length) const {
    // Request and answer share this buffer: the header, then room for `length` descriptor bytes.
    std::vector<std::uint8_t> request(descriptorRequestHeaderSize + length, 0);
    const std::uint32_t index = connectionIndex();
    std::memcpy(request.data(), &index, 4);
    // Value and length go in low byte first. Bytes 8 and 9 stay zero, so a string is asked for
    // with language 0.
    request[6] = static_cast<std::uint8_t>(value & 0xFF);
    request[7] = static_cast<std::uint8_t>(value >> 8);
    request[10] = static_cast<std::uint8_t>(length & 0xFF);
    request[11] = static_cast<std::uint8_t>(length >> 8);
    std::uint32_t returned = 0;
    // A count above the buffer size is refused; resize() would otherwise add zero bytes that the
    // device never sent.
    if (hub_ == nullptr ||
        !deviceIoControl(hub_, os::devices::IoctlUsbGetDescriptorFromNodeConnection, request,
                         request, returned) ||
        returned > request.size()) {
        return {};
    }
    // The size must be the exact answer length, because stringDescriptorText() compares it with
    // the descriptor's own length byte.
    request.resize(returned);
    return request;
}

std::string NodeConnection::getStringDescriptor(std::uint8_t index) const {
    const auto answer = requestDescriptor(
        static_cast<std::uint16_t>(hubStringDescriptorValue | index), hubStringDescriptorLength);
    return stringDescriptorText(answer.data(), answer.size());
}

std::map<std::uint32_t, std::string> NodeConnection::getInterfaceNames() const {
    // The first request fetches just the 9-byte header, which states the full length. With a total
    // of 32, the second round asks for 32 and the loop ends there.
    std::uint16_t asked = hubConfigurationHeaderLength;
    auto answer = requestDescriptor(hubConfigurationDescriptorValue, asked);
    for (int round = 0;; ++round) {
        if (answer.size() < descriptorRequestHeaderSize + hubConfigurationHeaderLength) {
            return {};
        }
        const std::uint16_t total =
            static_cast<std::uint16_t>(answer[descriptorRequestHeaderSize + 2] |
                                       (answer[descriptorRequestHeaderSize + 3] << 8));
        if (total <= asked) {
            break;
        }
        // A second answer that claims even more than was asked for is given up, so there are at
        // most two requests.
        if (round == 1) {
            return {};
        }
        asked = total;
        answer = requestDescriptor(hubConfigurationDescriptorValue, asked);
    }
    // The loop ends only with at least 21 bytes in hand, so the subtraction cannot wrap. Each
    // named interface costs one more request to the hub.
    return interfaceNamesOf(answer.data() + descriptorRequestHeaderSize,
                            answer.size() - descriptorRequestHeaderSize,
                            [this](std::uint8_t index) { return getStringDescriptor(index); });
}

} // namespace vx::sys::win32::device
