#pragma once
// The running system's version as the platform's version functions report it.

#include <cstdint>

namespace vx::os::version {

// OSVERSIONINFOEX's product types.
constexpr std::uint8_t Workstation = 1;
constexpr std::uint8_t DomainController = 2;
constexpr std::uint8_t Server = 3;

struct VersionRecord {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint16_t servicePackMajor = 0;
    std::uint16_t servicePackMinor = 0;
    std::uint8_t productType = Workstation;
};

// GetVersionExA with the extended record; false (lastError() set) on failure.
bool getVersionRecord(VersionRecord& record);

// VerifyVersionInfoW: major, minor, service-pack major and build each greater than or equal.
bool verifyVersionAtLeast(std::uint32_t major, std::uint32_t minor, std::uint16_t servicePackMajor,
                          std::uint32_t build);

// VerifyVersionInfoW: the product type is the workstation type.
bool verifyWorkstation();

// GetProductInfo of kernel32.dll, looked up at run time: false (lastError() 127) when the
// platform has no such function.
bool getProductInfo(std::uint32_t major, std::uint32_t minor, std::uint16_t servicePackMajor,
                    std::uint16_t servicePackMinor, std::uint32_t& productType);

} // namespace vx::os::version
