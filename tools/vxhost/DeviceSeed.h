#pragma once
// The device information a host announces for an adapter before it loads the core, so that the
// core's Plug and Play managers and brander find the adapter's functions present at start-up.

#include <cstdint>
#include <string>
#include <vector>

namespace vx::host {

struct SeedFunction {
    // "network" or "audio": the interface class the function exposes.
    std::string kind;
    std::uint8_t interfaceNumber = 0;
};

// The seed text of one adapter: its display function under the adapter's own device, and each
// function as a child device of the adapter ("&MI_xx" in its instance and hardware identifier).
std::string adapterSeedText(std::uint16_t vendorId, std::uint16_t productId,
                            const std::string& serialNumber,
                            const std::vector<SeedFunction>& functions);

// Writes the seed; false where the platform's own device database is used.
bool seedDevices(const std::string& seedText);

} // namespace vx::host
