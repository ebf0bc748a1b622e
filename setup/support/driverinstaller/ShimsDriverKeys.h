#pragma once
// How the parts of the kernel-mode display driver's installer reach its registry keys.

#include "setup/support/registry/RegistryKeyFactory.h"

namespace vx::tk::driverinstaller::detail {

// Every key with all access; each write flushed at once when asked.
sys::win32::registry::NarrowRegistryKeyFactory shimsKeyFactory(bool flush = false);

// Copies the tree of `from` under `to`, then deletes it from `from`. A RegistryException of either
// step reaches the caller; after a failed delete the copy stays.
void moveKeyTree(const sys::win32::registry::NarrowRegistryKey& from,
                 const sys::win32::registry::NarrowRegistryKey& to);

} // namespace vx::tk::driverinstaller::detail
