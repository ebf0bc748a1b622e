#pragma once
// A device's configuration descriptor as the core keeps it.

#include <cstdint>
#include <vector>

namespace vx::sys::usb {

struct Endpoint {
    std::uint8_t address = 0; // bit 7 set: IN
    std::uint8_t attributes = 0;
    std::uint16_t maxPacketSize = 0;
};

struct AlternateSetting {
    std::uint8_t interfaceClass = 0;
    std::uint8_t interfaceSubClass = 0;
    std::uint8_t interfaceProtocol = 0;
    std::vector<Endpoint> endpoints;
    // Whole descriptors of this setting that are neither interfaces nor endpoints, in order.
    std::vector<std::uint8_t> extra;
};

struct Configuration {
    std::uint8_t configurationValue = 0;
    // One entry per interface the descriptor announces, each the list of its settings.
    std::vector<std::vector<AlternateSetting>> interfaces;
    // Whole descriptors met between interfaces that are not interface descriptors, in order.
    std::vector<std::uint8_t> extra;
};

using ConfigDescriptor = std::vector<Configuration>;

} // namespace vx::sys::usb
