#pragma once
// Descriptor bytes for scripted devices, written from the USB byte layouts.

#include "tools/vxhost/ScriptedDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::host {

struct EndpointSpec {
    std::uint8_t address;
    std::uint8_t attributes; // 2 bulk
    std::uint16_t maxPacketSize;
};

// The 18-byte device descriptor with those ids and string indices.
void fillDeviceDescriptor(std::uint8_t (&descriptor)[18], std::uint16_t vendorId,
                          std::uint16_t productId, std::uint16_t bcdUsb, std::uint8_t manufacturer,
                          std::uint8_t product, std::uint8_t serialNumber);

// A 9-byte configuration descriptor announcing the interfaces, with its total length and value
// set from the bytes that follow it.
std::vector<std::uint8_t> configurationDescriptor(std::uint8_t interfaces, std::uint8_t value,
                                                  const std::vector<std::uint8_t>& following);
std::vector<std::uint8_t> interfaceDescriptor(std::uint8_t number, std::uint8_t alternate,
                                              std::uint8_t endpoints, std::uint8_t interfaceClass,
                                              std::uint8_t subClass, std::uint8_t protocol);
std::vector<std::uint8_t> endpointDescriptor(const EndpointSpec& endpoint);

// A display adapter: interface 0 (vendor class) with bulk OUT 0x01 and bulk IN 0x81 of the
// packet size, manufacturer, product and serial strings (indices 1, 2, 3; no serial index when
// the serial is empty).
DeviceScript adapterScript(std::uint16_t vendorId, std::uint16_t productId,
                           const std::u16string& serialNumber, std::uint16_t packetSize = 512);

// The USB face of a current-generation adapter as the core looks for it: the maker's vendor id
// and interface 0 of the vendor class with protocol 3, bulk OUT 0x02 (management and, on all but
// the largest adapters, pictures), bulk IN 0x84 (replies and events) and the two picture
// endpoints 0x08 and 0x0B of the largest adapters.
namespace vx3_adapter {
constexpr std::uint16_t VendorId = 0x2E7A;
constexpr std::uint8_t ManagementOut = 0x02;
constexpr std::uint8_t ManagementIn = 0x84;
constexpr std::uint8_t LowHeadsOut = 0x08;
constexpr std::uint8_t HighHeadsOut = 0x0B;
} // namespace vx3_adapter
DeviceScript vx3AdapterScript(std::uint16_t productId, const std::u16string& serialNumber,
                              std::uint16_t packetSize = 512);

} // namespace vx::host
