#pragma once
// Facts of the system the installer runs on.

#include <cstdint>

namespace vx::sys::win32 {

// Whether the installer runs as a 32-bit program on 64-bit Windows. Asked once; false when the
// system cannot tell.
bool isWow64Process();

// KEY_WOW64_64KEY (0x100) under WOW64, else 0: added to an access mask, it opens the machine's
// native registry view.
std::uint32_t nativeRegistryViewFlag();

} // namespace vx::sys::win32
