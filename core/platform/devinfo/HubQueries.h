#pragma once
// Questions to a USB hub about its ports and the devices on them, through the hub driver's I/O
// controls.

#include "os/Handle.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vx::sys::win32::device {

// The size of the node information record, and of the connection information record with room
// for 30 pipes and without any.
constexpr std::size_t nodeInformationSize = 76;
constexpr std::size_t nodeConnectionInformationSize = 365;
constexpr std::size_t nodeConnectionHeaderSize = 35;

// DeviceIoControl without overlap; true only when it succeeded.
bool deviceIoControl(os::Handle handle, std::uint32_t code, const std::vector<std::uint8_t>& input,
                     std::vector<std::uint8_t>& output, std::uint32_t& returned);

// A hub's ports (node type 0), a composite parent's interfaces (node type 1); 0 otherwise.
std::uint32_t getHubPortCount(os::Handle hub);

// What a hub answered about one port; the hub handle stays borrowed.
class NodeConnection {
public:
    NodeConnection(os::Handle hub, std::vector<std::uint8_t> record)
        : hub_(hub), record_(std::move(record)) {}

    // Null when the query failed.
    os::Handle hub() const { return hub_; }
    std::uint32_t connectionIndex() const;
    std::uint8_t deviceClass() const { return record_[4 + 4]; }
    std::uint8_t deviceSubClass() const { return record_[4 + 5]; }
    std::uint16_t vendorId() const { return u16At(4 + 8); }
    std::uint16_t productId() const { return u16At(4 + 10); }
    std::uint8_t serialNumberIndex() const { return record_[4 + 16]; }
    bool deviceIsHub() const { return record_[24] != 0; }

    // Empty when it cannot be read or fails its checks.
    std::string getStringDescriptor(std::uint8_t index) const;
    // Empty when the configuration cannot be read, is malformed or lacks a declared interface.
    std::map<std::uint32_t, std::string> getInterfaceNames() const;

private:
    std::uint16_t u16At(std::size_t offset) const {
        return static_cast<std::uint16_t>(record_[offset] | (record_[offset + 1] << 8));
    }
    // The answer (request header and descriptor) of one descriptor request, or empty.
    std::vector<std::uint8_t> requestDescriptor(std::uint16_t value, std::uint16_t length) const;

    os::Handle hub_;
    std::vector<std::uint8_t> record_;
};

// The port of that zero-based index (connection index + 1).
NodeConnection getNodeConnection(os::Handle hub, std::uint32_t portIndex);

} // namespace vx::sys::win32::device
