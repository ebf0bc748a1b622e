#pragma once
// The questions the device layers ask of a device's parsed configuration descriptor.

#include "core/platform/usb/Device.h"
#include "core/platform/usb/descriptors/ConfigDescriptor.h"
#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <map>
#include <vector>

namespace vx::sys::usb {

using EndpointFlags = std::map<std::uint8_t, bool>;
using InterfaceExtras = std::map<std::int32_t, std::vector<std::uint8_t>>;

// The first configuration whose value is 1; null when there is none.
const Configuration* firstConfiguration(const ConfigDescriptor& descriptor);

// The first alternate setting of the interface in the device's configuration 1; null when the
// configuration, the interface or its first setting is missing.
const AlternateSetting* firstAlternateSetting(const Device& device, std::size_t interfaceIndex);

// Vendor-specific class 0xFF, subclass 0, with the protocol: how an adapter's interface looks.
bool isVendorSetting(const AlternateSetting& setting, std::uint8_t protocol);

// The packet size of endpoint 0x01 of the first setting of the first interface; size keeps its
// value when there is no such endpoint. Logged through the caller's logger.
void endpointOneMaxPacketSize(const Logger::Logged& logger, const Configuration& configuration,
                              std::uint64_t& size);

// A flag for every endpoint of the first setting of the first interface: all, or true for
// endpoint 0x01.
void markEndpoints(const Logger::Logged& logger, const Configuration& configuration, bool all,
                   EndpointFlags& flags);

// Each interface's extra descriptor bytes (of its first setting), by interface index; interfaces
// without settings are skipped.
void collectInterfaceExtras(const Configuration& configuration, InterfaceExtras& extras);

// The bytes stored for the index, or none.
std::vector<std::uint8_t> interfaceExtras(const InterfaceExtras& extras, std::int32_t index);

} // namespace vx::sys::usb
