/*
 * Keeps service names, file names and registry paths in one place, so that registering, detecting
 * and restoring the driver refer to the same entries.
 */
#pragma once
// Names and places shared by the parts of the kernel-mode display driver's installer.

#include <cstdint>

namespace vx::tk::driverinstaller::detail {

inline constexpr const char* DriverServiceName = "vxkmd";
inline constexpr const char* LoaderServiceName = "vxkmdldr";
inline constexpr const wchar_t* DriverFileName = L"vxkmd.sys";
inline constexpr const wchar_t* LoaderFileName = L"vxkmdldr.sys";
inline constexpr const char* DriverServiceKey = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\vxkmd";
inline constexpr const char* DriverSettingsKey =
    "HKLM\\SYSTEM\\CurrentControlSet\\Services\\vxkmd\\Device0";
// This build's own core key.
inline constexpr const char* VersionedCoreKey = "HKLM\\Software\\Vextrel\\8.0.644.0\\Core";
// The key's existence is the whole signal; no value in it is read.
inline constexpr const char* UnfinishedMarkerKey =
    "HKLM\\Software\\Vextrel\\8.0.644.0\\Core\\ShimsInstallNotFinished";
inline constexpr const char* SettingsBackupKey =
    "HKLM\\Software\\Vextrel\\8.0.644.0\\Core\\vxkmd\\Device0";
// One level above Device0, like DriverServiceKey, so a tree moved between the two keeps its
// Device0 level.
inline constexpr const char* SettingsRestoreKey = "HKLM\\Software\\Vextrel\\8.0.644.0\\Core\\vxkmd";
// Separates a service that is absent from one that could not be opened.
inline constexpr std::uint32_t ErrorServiceDoesNotExist = 1060;

} // namespace vx::tk::driverinstaller::detail
