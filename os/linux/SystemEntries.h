#pragma once
// The model's functions behind the entries of its system libraries (SystemLibraries.h), with the
// function types that callers bind them as.

#include "os/Registry.h"

#include <cstdint>

namespace vx::os::linux_backend::registry {

std::uint32_t VX_OS_WINAPI deleteKeyExA(os::registry::Key parent, const char* subKey,
                                        std::uint32_t viewAccess, std::uint32_t reserved);
std::uint32_t VX_OS_WINAPI deleteKeyExW(os::registry::Key parent, const wchar_t* subKey,
                                        std::uint32_t viewAccess, std::uint32_t reserved);
// The number of successful flushes since the process started.
std::uint64_t flushCount();

} // namespace vx::os::linux_backend::registry
