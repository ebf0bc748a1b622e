/*
 * Gives the driver's parts one way to open registry keys and to move a whole key tree.
 */
#include "setup/support/driverinstaller/ShimsDriverKeys.h"

#include "os/Registry.h"

namespace vx::tk::driverinstaller::detail {

sys::win32::registry::NarrowRegistryKeyFactory shimsKeyFactory(bool flush) {
    return sys::win32::registry::NarrowRegistryKeyFactory(os::registry::KeyAllAccess, nullptr,
                                                          flush);
}

void moveKeyTree(const sys::win32::registry::NarrowRegistryKey& from,
                 const sys::win32::registry::NarrowRegistryKey& to) {
    // The copy comes first: if it throws, the delete is skipped and the source tree remains.
    from.copyTo(to);
    from.deleteKeyTree(nullptr);
}

} // namespace vx::tk::driverinstaller::detail
