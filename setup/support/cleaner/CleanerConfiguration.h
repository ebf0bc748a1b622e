#pragma once
// The identities of the maker's earlier products that the clean-up looks for: setup classes,
// old file, service and company names (the product identities are in ProductIdentities.h).

#include "os/DeviceInfo.h"
#include "setup/support/cleaner/ProductIdentities.h"

#include <cstdint>

namespace vx::tk::cleaner::config {

// {4D36E968-E325-11CE-BFC1-08002BE10318} and friends, in memory order.
inline constexpr os::devices::Guid DisplayClass = {0x68, 0xE9, 0x36, 0x4D, 0x25, 0xE3, 0xCE, 0x11,
                                                   0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18};
inline constexpr os::devices::Guid UsbClass = {0x60, 0x9E, 0xFC, 0x36, 0x65, 0xC4, 0xCF, 0x11,
                                               0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
inline constexpr os::devices::Guid NetClass = {0x72, 0xE9, 0x36, 0x4D, 0x25, 0xE3, 0xCE, 0x11,
                                               0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18};
inline constexpr os::devices::Guid MediaClass = {0x6C, 0xE9, 0x36, 0x4D, 0x25, 0xE3, 0xCE, 0x11,
                                                 0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18};
// The setup class of the maker's USB display adapters, {9A5C6D2E-3B1F-4C8A-9E07-5D4B2A1C0F36}.
inline constexpr os::devices::Guid AdapterClass = {0x2E, 0x6D, 0x5C, 0x9A, 0x1F, 0x3B, 0x8A, 0x4C,
                                                   0x9E, 0x07, 0x5D, 0x4B, 0x2A, 0x1C, 0x0F, 0x36};
// The setup class of the adapters' USB audio, {C3A1E5B7-9D2F-4E6A-8B0C-1F3E5D7A9B2C}.
inline constexpr os::devices::Guid AudioClass = {0xB7, 0xE5, 0xA1, 0xC3, 0x2F, 0x9D, 0x6A, 0x4E,
                                                 0x8B, 0x0C, 0x1F, 0x3E, 0x5D, 0x7A, 0x9B, 0x2C};
inline constexpr os::devices::Guid NullClass = {};

// Old system files, relative to the system folder, removed only when they are the maker's.
inline constexpr const wchar_t* OldMakerFiles[] = {
    L"nazoco.dll",
    L"vxdisp.dll",
    L"vxmirror.sys",
    L"vxmirror.dll",
    L"vxumd.dll",
    L"vxumdx.dll",
    L"drivers\\vxusbport.sys",
    L"drivers\\vxusbio.sys",
    L"vxusb.dll",
    L"drivers\\vxusbk.sys",
    L"vxcore.dll",
    L"drivers\\vxkmd.sys",
    L"drivers\\vxkmdldr.sys",
    L"vxcoinst*.dll",
    L"drivers\\vxcdbus.sys",
    L"drivers\\vxcdcecm.sys",
    L"drivers\\vxcdcncm.sys",
    L"drivers\\vxusbaudio.sys",
    L"drivers\\UMDF\\vxidusb.dll",
};
// Removed whoever made them.
inline constexpr const wchar_t* OldAnyFiles[] = {L"vxumd9.dll", L"vxumd10.dll", L"vxumd11.dll",
                                                 L"drivers\\UMDF\\pexa-dock-release.spkg"};

inline constexpr const wchar_t* CompanyNames[] = {L"Quorrin Research", L"Vextrel"};
inline constexpr const wchar_t* MakerCompanyNames[] = {L"Quorrin Research Limited",
                                                       L"Vextrel Corp."};
inline constexpr const wchar_t* MakerProductNames[] = {
    L"Vextrel Display Driver", L"Vextrel Mirror Driver",       L"Vextrel USB Display",
    L"Vextrel Core Software",  L"Vextrel Graphics Kit",        L"Quorrin Research Display Kit",
    L"Quorrin USB Graphics",   L"Quorrin Research Driver Kit", L"Pexa Composite USB Driver",
};
inline constexpr const wchar_t* OldInstallFolders[] = {L"Vextrel Core Software"};

inline constexpr const char* StoppableServices[] = {"VextrelService", "vxkmdldr", "VextrelUsbPort"};
inline constexpr const char* ForcedServices[] = {"vextrelmirror", "vextrelga", "vxkmd"};
inline constexpr char FilterService[] = "vextrelfilter";
inline constexpr char FilterEntry[] = "VextrelFilter";

// The display names of other products that the clean-up uninstalls by name: the maker's old
// graphics kit and another vendor's USB graphics driver that conflicts with ours.
inline constexpr const wchar_t* OtherProductNames[] = {L"Vextrel Graphics",
                                                       L"Strandline USB Graphics Driver"};
// The core product's display name.
inline constexpr wchar_t CoreProductName[] = L"Vextrel Core Software";

} // namespace vx::tk::cleaner::config
