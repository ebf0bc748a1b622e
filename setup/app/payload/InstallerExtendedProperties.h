#pragma once
// The record among the installer's resources that states the versions its package carries.
// Little-endian, unaligned, at least 67 bytes:
//   0 present (0: no properties)      1 first version     9 second version
//  17 core version present           18 core version     26 product version present
//  27 product version                35 identifier (16)  51 core version for later Windows 10
//  59 entry count                    63 entry table offset, then 4 bytes per entry there.
// A version is stored as its low 32 bits, then its high 32 bits.

#include "setup/support/win32/PackedVersion.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::app::setupInstall {

struct InstallerExtendedProperties {
    // Reads the record from its bytes; never throws. Anything short, absent or inconsistent
    // leaves loaded false (the values read before the entry table stay).
    InstallerExtendedProperties(const std::uint8_t* data, std::size_t size);

    bool loaded = false;
    sys::PackedVersion firstVersion;
    sys::PackedVersion secondVersion;
    bool coreVersionPresent = false;
    sys::PackedVersion coreVersion;
    bool productVersionPresent = false;
    sys::PackedVersion productVersion;
    std::wstring identifier = L"{00000000-0000-0000-0000-000000000000}";
    // The core version that counts on Windows 10 build 10587 and later.
    sys::PackedVersion laterBuildCoreVersion;
    std::vector<std::uint32_t> entries;
};

// The thrown text of the users that need the record and find it not loaded.
inline constexpr const char* ExtendedPropertiesNotLoaded =
    "Installer Extended Properties could not be loaded";

inline constexpr std::size_t ExtendedPropertiesMinimumSize = 67;

} // namespace vx::app::setupInstall
