#pragma once
// The traces by which the clean-up knows that the older generation of the maker's software is
// or was on the machine.

#include <string>

namespace vx::tk::cleaner {

// The six files the older core software leaves below its folder.
inline constexpr const wchar_t* CoreLeftoverFiles[] = {
    L"VextrelManager.exe", L"vextrelusb.cat", L"VextrelManager.log",
    L"vxkmd.sys",          L"vxumd32.dll",    L"VextrelCore.dat",
};
inline constexpr char OldServiceName[] = "VextrelService";

// The file in the system folder, in the 32-bit system folder of 64-bit Windows, or in
// %windir%\Sysnative; a folder that cannot be named is passed over.
bool isInSystemFolders(const std::wstring& fileName);

// The full path of the first installed driver package of the maker's adapter class; empty when
// there is none.
std::wstring findCoreDriverPackage();

// <Program Files>\Vextrel Core Software (ProgramW6432, else ProgramFiles, else C:\Program Files).
std::wstring coreSoftwareFolder();

// Whether one of the leftover files (exact name) lies anywhere below the folder; false when the
// folder does not exist. A folder that cannot be listed raises std::runtime_error.
bool hasCoreSoftwareFiles(const std::wstring& folder);

// Whether the old service can be opened; any failure answers no.
bool isServiceInstalled();

} // namespace vx::tk::cleaner
