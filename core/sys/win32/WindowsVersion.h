#pragma once
// The operating-system classification of components that behave differently on older Windows
// versions. The codes grow with the system, so callers compare them as numbers.

#include "os/Version.h"

#include <cstdint>

namespace vx::sys::win32 {

enum WindowsVersion : int {
    WindowsOlderThan2000 = 1,
    Windows2000 = 2,
    WindowsXP = 3,
    WindowsXP64OrServer2003 = 4,
    WindowsVista = 5,
    WindowsServer2008 = 6,
    Windows7 = 7,
    WindowsServer2008R2 = 8,
    WindowsMultiPointServer = 9,
    Windows8 = 10,
    Windows81 = 11,
    Windows10 = 12,
    Windows10After10586 = 13,
    WindowsAfter10 = 14,
};

// Never throws, except on a 6.1 server whose extended version record cannot be read
// (SystemErrorCodeException with the last error).
int getWindowsVersion();

bool isVersionAtLeast(std::uint32_t major, std::uint32_t minor, std::uint16_t servicePackMajor,
                      std::uint32_t build);
// The platform's version verification, each part greater than or equal.
bool verifyVersionAtLeast(std::uint32_t major, std::uint32_t minor, std::uint16_t servicePackMajor,
                          std::uint32_t build);
// The version numbers of the registry (present from Windows 10 on), read once per process.
bool registryVersionAtLeast(std::uint32_t major, std::uint32_t minor);
bool registryBuildAtLeast(std::uint32_t build);
bool isServer();
bool isMultiPointServer(const os::version::VersionRecord& record);

} // namespace vx::sys::win32
