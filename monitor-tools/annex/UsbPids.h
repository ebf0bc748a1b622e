#pragma once
// The product ids of the maker's USB devices present on the machine, as the add-on library
// names them (0x01000000 plus the USB product id), beside the fixed ids the programs start with.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx::annex {

// The maker's USB vendor id.
constexpr std::uint16_t MakerUsbVendorId = 0x2E7A;
// The maker's USB devices that have no panel of their own (its adapters and docks): never
// subscribed to, even when present.
constexpr std::uint16_t ExcludedUsbProductIds[18] = {
    0x0100, 0x0101, 0x0102, 0x0103, 0x0110, 0x0111, 0x0112, 0x0113, 0x0120,
    0x0121, 0x0122, 0x0123, 0x0130, 0x0131, 0x0132, 0x0133, 0x01AB, 0x01AC};
constexpr std::uint32_t UsbPidBase = 0x01000000;

struct UsbIds {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// The ids after the first "VID_" of a device instance id, read as "VID_%x&PID_%x"; none when
// the text does not hold them or a number does not fit 16 bits.
std::optional<UsbIds> usbIdsOf(const std::string& instanceId);

// The add-on product id of a device instance id when the device is one of the maker's with a
// panel.
std::optional<std::uint32_t> makerPidOf(const std::string& instanceId);

// Adds the add-on product id of every present device of the USB setup class that is one of the
// maker's with a panel and not in the list yet.
void scanUsbPids(std::vector<std::uint32_t>& pids);

} // namespace vx::annex
