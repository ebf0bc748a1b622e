// The USB hub I/O controls of the device model: node information, port connection information
// and descriptor requests, answered from the seeded hub ports.

#include "os/DeviceInfo.h"
#include "os/Error.h"
#include "os/linux/DeviceModel.h"

#include <algorithm>
#include <cstring>

namespace vx::os::devices {

using namespace linux_backend;

namespace {

constexpr std::uint32_t hubModelNodeInfoSize = 76;
constexpr std::uint32_t hubModelConnectionHeaderSize = 35;
constexpr std::uint32_t hubModelRequestHeaderSize = 12;

bool hubModelFail(std::uint32_t error) {
    setLastError(error);
    return false;
}

// Copies the bytes out, so the offset needs no alignment. The value is in host byte order, and the
// caller must have checked that four bytes exist there.
std::uint32_t readU32(const void* bytes, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, static_cast<const std::uint8_t*>(bytes) + offset, 4);
    return value;
}

} // namespace

// Resolves the handle to a path and the path to a device on each call. A handle whose path no
// longer belongs to a listed device therefore fails with 2, while one that yields no path fails
// with 6. The returned count is written on success only.
bool deviceIoControl(Handle device, std::uint32_t code, const void* input, std::uint32_t inputSize,
                     void* output, std::uint32_t outputSize, std::uint32_t& returned) {
    const std::string path = devicePathOf(device);
    if (path.empty()) {
        return hubModelFail(6);
    }
    // Held until the function returns, because ports and answer below refer to data inside the
    // hub's seed.
    std::lock_guard guard(deviceModelLock());
    auto hub = findModelDeviceByPath(path);
    if (!hub) {
        return hubModelFail(2);
    }
    auto* out = static_cast<std::uint8_t*>(output);
    const auto& ports = hub->seed.hubPorts;
    switch (code) {
    case IoctlUsbGetNodeInformation: {
        if (outputSize < hubModelNodeInfoSize) {
            return hubModelFail(122);
        }
        std::memset(out, 0, hubModelNodeInfoSize);
        out[0] = hub->seed.hubNodeType;
        // Type 0 carries the port count in byte 6, narrowed to eight bits; other types carry the
        // interface count in bytes 4 to 7.
        if (hub->seed.hubNodeType == 0) {
            out[4] = 9;
            out[5] = 0x29;
            out[6] = static_cast<std::uint8_t>(ports.size());
        } else {
            std::memcpy(out + 4, &hub->seed.hubInterfaceCount, 4);
        }
        returned = hubModelNodeInfoSize;
        return true;
    }
    case IoctlUsbGetNodeConnectionInformation: {
        if (inputSize < 4 || outputSize < hubModelConnectionHeaderSize) {
            return hubModelFail(87);
        }
        const std::uint32_t index = readU32(input, 0);
        // Ports are numbered from 1, so zero must be refused before the subtraction below. With 4
        // ports, index 4 reads ports[3] and index 5 fails.
        if (index == 0 || index > ports.size()) {
            return hubModelFail(87);
        }
        const auto& port = ports[index - 1];
        // Clears the caller's whole buffer, so bytes past the 35 reported ones, and the tail of a
        // short descriptor, read as zero.
        std::memset(out, 0, outputSize);
        std::memcpy(out, &index, 4);
        std::memcpy(out + 4, port.deviceDescriptor.data(),
                    std::min<std::size_t>(18, port.deviceDescriptor.size()));
        out[24] = port.isHub ? 1 : 0;
        out[31] = 1; // connected
        returned = hubModelConnectionHeaderSize;
        return true;
    }
    case IoctlUsbGetDescriptorFromNodeConnection: {
        if (inputSize < hubModelRequestHeaderSize || outputSize < hubModelRequestHeaderSize) {
            return hubModelFail(87);
        }
        const auto* in = static_cast<const std::uint8_t*>(input);
        const std::uint32_t index = readU32(input, 0);
        if (index == 0 || index > ports.size()) {
            return hubModelFail(87);
        }
        const auto& port = ports[index - 1];
        const std::uint8_t descriptorIndex = in[6];
        const std::uint8_t type = in[7];
        // Little-endian on the wire: bytes 0x09, 0x01 give 0x0109, which is 265.
        const std::uint16_t length = static_cast<std::uint16_t>(in[10] | (in[11] << 8));
        const std::vector<std::uint8_t>* answer = nullptr;
        if (type == 3) {
            const auto found = port.stringDescriptors.find(descriptorIndex);
            if (found == port.stringDescriptors.end()) {
                return hubModelFail(31);
            }
            answer = &found->second;
        } else if (type == 2) {
            auto& requests = hub->configurationRequests;
            // Keeps the counts so far and adds zeros for ports without one; it must come before
            // the indexing below.
            requests.resize(ports.size());
            // The old count is tested and then raised: the first request sees 0 and gets the plain
            // configuration, and later ones get the grown one if the seed has it.
            const bool grown = requests[index - 1]++ > 0 && !port.grownConfiguration.empty();
            answer = grown ? &port.grownConfiguration : &port.configuration;
        } else {
            return hubModelFail(31);
        }
        // The smallest limit wins. A 32-byte answer with a requested length of 9 and room for 40
        // bytes copies 9 and reports 21. The subtraction cannot wrap, as outputSize was checked
        // against the header size.
        const std::size_t count =
            std::min<std::size_t>({answer->size(), length, outputSize - hubModelRequestHeaderSize});
        // Input and output may be the same buffer, hence memmove; the request fields were all read
        // before this write.
        std::memmove(out, in, hubModelRequestHeaderSize);
        std::memcpy(out + hubModelRequestHeaderSize, answer->data(), count);
        returned = static_cast<std::uint32_t>(hubModelRequestHeaderSize + count);
        return true;
    }
    default:
        return hubModelFail(1);
    }
}

} // namespace vx::os::devices
