/*
 * Refuses to write a device seed, with ERROR_NOT_SUPPORTED as the last error.
 */
#include "os/DeviceSeed.h"

#include <windows.h>

namespace vx::os::devices {

bool writeDeviceSeed(const std::string&) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

} // namespace vx::os::devices
