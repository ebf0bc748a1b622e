#pragma once
// The installed versions of the core software, of the maker's products and of the older
// kernel-mode display driver.

#include "setup/support/win32/PackedVersion.h"

#include <string>

namespace vx::sys::win32 {

// The "Version" text of HKLM\<subKey> in the machine's native registry view, parsed. False when
// the key or the value is missing, the value is no REG_SZ, it has 24 characters or more, or it
// is no version.
bool readVersionValue(const std::wstring& subKey, PackedVersion& version);

// HKLM\SOFTWARE\Vextrel\Core.
bool getCoreVersion(PackedVersion& version);

// The file version of the kernel driver, <ConfigRoot>\WDDMDriver\vxkmd.sys; the path is fixed
// at the first call of the process.
bool getKernelDriverVersion(PackedVersion& version);

// HKLM\SOFTWARE\Vextrel\Products\<name>; the name "vxkmd" (exactly) is the kernel driver, whose
// version is its file's.
bool getProductVersion(const std::wstring& productName, PackedVersion& version);

} // namespace vx::sys::win32
