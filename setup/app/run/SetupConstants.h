#pragma once
// The fixed texts and tables that the installer and its support code share. Nothing writes them;
// the two upgrade-code tables end with an empty entry, which their readers take as the end mark.

#include "setup/support/cleaner/ProductIdentities.h"

#include <array>

namespace vx::app::setupInstall::constants {

// In the global name space: a second Setup in another logon session must see the first too.
inline constexpr const wchar_t* SingleInstanceMutexName =
    L"Global\\VextrelSetupPrevInstanceDetector";

inline constexpr const wchar_t* LayoutDriverKeyword = L"DRIVER";
inline constexpr const wchar_t* LayoutDpinstKeyword = L"DPINST";
inline constexpr const wchar_t* LayoutAnyKeyword = L"*";

inline constexpr const wchar_t* FirstConnectValueName = L"FirstConnectInProgress";
inline constexpr const wchar_t* CabProductExtension = L".cab";
inline constexpr const char* ProductsKey = "HKLM\\Software\\Vextrel\\Products";
inline constexpr const char* ProductCountValue = "ProductCount";
inline constexpr const wchar_t* MakerSettingsKey = L"HKLM\\Software\\Vextrel";
inline constexpr const char* VersionedCoreKey = "HKLM\\Software\\Vextrel\\8.0.644.0\\Core";

inline constexpr const wchar_t* KernelDriverService = L"vxkmd";
inline constexpr const wchar_t* KernelDriverFile = L"vxkmd.sys";
inline constexpr const wchar_t* KernelDriverLoaderService = L"vxkmdldr";
inline constexpr const wchar_t* KernelDriverLoaderFile = L"vxkmdldr.sys";
inline constexpr const wchar_t* DesktopWindowManagerService = L"uxsms";
inline constexpr const char* KernelDriverDeviceKey = "vxkmd\\Device0";
inline constexpr const char* DriverStoreValueName = "AddSources";
inline constexpr const char* UnfinishedInstallMarker = "\\ShimsInstallNotFinished";
inline constexpr const char* ServicesKey = "SYSTEM\\CurrentControlSet\\Services";

// The graphics drivers whose versions the support code compares with the installed one.
inline constexpr std::array<const wchar_t*, 3> GraphicsDriverVersions = {
    L"9.18.10.3071", L"10.18.15.4204", L"8.15.10.2281"};

// The earlier products' upgrade codes, packed and braced, kept with the clean-up that reads them.
inline constexpr const auto& PackedUpgradeCodes = tk::cleaner::config::PackedUpgradeCodes;
inline constexpr const auto& UpgradeCodes = tk::cleaner::config::UpgradeCodes;

} // namespace vx::app::setupInstall::constants
