#pragma once
// Which of the maker's USB devices are adapters of which generation, read from the first
// alternate setting of interface 0 of configuration 1. The transports, the current-generation
// component and the first-generation USB medium recognise adapters with these.

#include "core/platform/usb/Bus.h"
#include "core/platform/usb/Device.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::nazo {

// Vendor class 0xFF, subclass 0, protocol 3, with at least one endpoint.
bool isVx3Interface(const sys::usb::Device& device);
// Vendor class 0xFF, subclass 0, protocol 0, with at least one endpoint.
bool isFirstGenerationInterface(const sys::usb::Device& device);
// Class 0xFE without endpoints.
bool isFirmwareUpdateInterface(const sys::usb::Device& device);

// The maker's devices of the bus, in bus order, that pass the protocol-3 test.
std::vector<std::shared_ptr<sys::usb::Device>> findVx3UsbDevices(sys::usb::Bus& bus);
// Those that pass the protocol-0 or the protocol-3 test, each once.
std::vector<std::shared_ptr<sys::usb::Device>> findFirstGenerationUsbDevices(sys::usb::Bus& bus);

} // namespace vx::nazo
