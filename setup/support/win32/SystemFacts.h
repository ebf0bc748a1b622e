#pragma once
// Facts of the system the installer runs on.

#include <cstdint>
#include <string>

namespace vx::sys::win32 {

// Whether the installer runs as a 32-bit program on 64-bit Windows, asked each time (tests switch
// the model); false, logged, when the system cannot tell.
bool isWow64Process();

// KEY_WOW64_64KEY (0x100) under WOW64, else 0: added to an access mask, it opens the machine's
// native registry view.
std::uint32_t nativeRegistryViewFlag();

// Whether Windows is a Starter edition (its product type from GetProductInfo); false when the
// system cannot tell.
bool isStarterEdition();

// The system folder (wow64 false) or the 32-bit system folder of 64-bit Windows (true); empty
// when it cannot be read.
std::wstring getSystemDirectory(bool wow64);

// The identifier of all application packages, "S-1-15-2-1", from the local allocator (the
// caller frees it, e.g. through WindowsSecurityIdentifier); null when it cannot be made.
void* allApplicationPackagesSid();

} // namespace vx::sys::win32
