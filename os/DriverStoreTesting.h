#pragma once
// Test hooks of the driver-package model (os/DriverStore.h). Only tests include this header.
// Where the backend uses the system's own driver store every hook answers false.

#include <cstdint>

namespace vx::os::testing {

// Makes every SetupUninstallOEMInfW, or every SetupCopyOEMInfW, fail with the error (0 lets
// them succeed again).
bool failOemUninstall(std::uint32_t error);
bool failOemCopy(std::uint32_t error);
// Makes every listing of the cached INF files (SetupGetInfFileListW) fail with the error.
bool failInfFileList(std::uint32_t error);

} // namespace vx::os::testing
