/*
 * Converts between typed values and the raw broadcast blocks that the system exchanges. The filter
 * builders fill zeroed structures with their size and type. The readers first let broadcastType
 * check the header, then test the block's stated size against the fields they need, and copy those
 * fields out by offset.
 */
#include "core/platform/pnp/BroadcastBlocks.h"

#include "core/platform/devinfo/GuidFunctions.h"

#include <cstddef>
#include <cstring>

namespace vx::sys::win32 {

namespace dev = os::devices;

os::devices::BroadcastDeviceInterface interfaceFilter(const GUID& interfaceGuid) {
    dev::BroadcastDeviceInterface filter{};
    filter.size = sizeof filter;
    filter.deviceType = dev::DbtDevtypDeviceInterface;
    guidToBytes(interfaceGuid, filter.classGuid);
    return filter;
}

os::devices::BroadcastHandle handleFilter(os::Handle device) {
    dev::BroadcastHandle filter{};
    filter.size = sizeof filter;
    filter.deviceType = dev::DbtDevtypHandle;
    filter.handle = device;
    return filter;
}

std::optional<std::uint32_t> broadcastType(const void* block) {
    if (block == nullptr) {
        return std::nullopt;
    }
    dev::BroadcastHeader header;
    // The header is copied before its size can be checked, so a non-null block must have at least
    // a whole header of readable bytes.
    std::memcpy(&header, block, sizeof header);
    if (header.size < sizeof header) {
        return std::nullopt;
    }
    return header.deviceType;
}

std::optional<InterfaceEvent> readInterfaceBlock(const void* block) {
    const auto type = broadcastType(block);
    // An empty optional differs from every type, so a null or undersized block also leaves here.
    if (type != dev::DbtDevtypDeviceInterface) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    std::uint32_t size = 0;
    std::memcpy(&size, bytes, sizeof size);
    constexpr std::size_t nameOffset = offsetof(dev::BroadcastDeviceInterface, name);
    // A block may end exactly where the name starts, which gives an empty path; testing against
    // the whole structure would reject it.
    if (size < nameOffset) {
        return std::nullopt;
    }
    std::uint8_t guid[16];
    std::memcpy(guid, bytes + offsetof(dev::BroadcastDeviceInterface, classGuid), sizeof guid);
    InterfaceEvent event{guidFromBytes(guid), {}};
    // The name ends at its terminator or at the end of the block, whichever comes first.
    for (std::size_t offset = nameOffset; offset + 2 <= size; offset += 2) {
        // Units are stored low byte first: the bytes 0x61 0x00 give 0x0061, which ends up as 'A'.
        // With five bytes after the name offset, two units are read and the odd last byte is
        // ignored.
        const unsigned unit = bytes[offset] | (bytes[offset + 1] << 8);
        if (unit == 0) {
            break;
        }
        char c = static_cast<char>(unit & 0xFF);
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        event.path.push_back(c);
    }
    return event;
}

std::optional<os::Handle> readHandleBlock(const void* block) {
    const auto type = broadcastType(block);
    if (type != dev::DbtDevtypHandle) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    std::uint32_t size = 0;
    std::memcpy(&size, bytes, sizeof size);
    // The block has to reach only as far as the notification field; nothing from there on is read.
    if (size < offsetof(dev::BroadcastHandle, notification)) {
        return std::nullopt;
    }
    os::Handle handle = nullptr;
    std::memcpy(&handle, bytes + offsetof(dev::BroadcastHandle, handle), sizeof handle);
    return handle;
}

} // namespace vx::sys::win32
