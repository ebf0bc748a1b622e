#pragma once
// What a simulated adapter is: chip family, memory, firmware, heads and units, and its outputs
// with the EDIDs of the monitors attached. Read from a small text of "key value" lines:
//
//     chip 2                    # 0 Pexa, 1 Tindle, 2 Korren
//     memory 268435456
//     firmware 3.10.2 1234      # version and build
//     sku 0x3000
//     heads 2
//     units 5
//     output 4 present          # connector kind, "present" or "absent", then optionally
//     edid 00FFFFFF...          # the EDID of the output just named, in hexadecimal
//     network 192.168.77.2      # a network path for the streams at that address (port 0 or
//                               # none: one the system picks), reported to the host
//
// Lines starting with "#" and blank lines are skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx::nazosim {

struct OutputDescription {
    std::uint8_t connectorKind = 4;
    // 0 no monitor, 1 unknown, 2 probably present, 3 present.
    std::uint8_t presence = 0;
    std::vector<std::uint8_t> edid;
    std::uint8_t priority = 0;
};

struct AdapterDescription {
    std::uint8_t chipFamily = 2;
    std::uint32_t memorySize = 256u << 20;
    std::uint8_t firmwareVersion[3] = {3, 10, 2};
    std::uint32_t firmwareBuild = 1000;
    std::uint32_t sku = 0x3000;
    std::uint8_t compatibilityCode = 6;
    std::uint8_t headCount = 2;
    std::uint8_t unitCount = 4;
    std::uint8_t unitKind = 1;
    bool ecoSupported = true;
    std::vector<OutputDescription> outputs;
    // The network path, in host byte order; 0 for none.
    std::uint32_t networkAddress = 0;
    std::uint16_t networkPort = 0;
};

// Nothing, with the line number and reason in `error`, for a text that is not a description.
std::optional<AdapterDescription> parseAdapterDescription(const std::string& text,
                                                          std::string& error);

// "a.b.c.d" or "a.b.c.d:port" into an address in host byte order and a port (0 without one).
bool parseNetworkPath(const std::string& text, std::uint32_t& address, std::uint16_t& port);

// A two-output adapter with one monitor of 1920 x 1080 attached to the first output.
AdapterDescription defaultAdapterDescription();

// The adapter of the demonstration: two outputs, each with a monitor of that native size
// attached (a 27-inch "Vextrel Studio" on the first, a 24-inch "Nazo Office" on the second).
AdapterDescription demoAdapterDescription(int width, int height);

} // namespace vx::nazosim
