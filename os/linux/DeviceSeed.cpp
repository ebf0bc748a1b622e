/*
 * Replaces the seed file that the device model reads on first use, creating the system root
 * beforehand.
 */
#include "os/DeviceSeed.h"

#include "os/Error.h"
#include "os/linux/DeviceSeedFile.h"
#include "os/linux/SystemRoot.h"

#include <cerrno>
#include <fstream>

namespace vx::os::devices {

bool writeDeviceSeed(const std::string& text) {
    if (!linux_backend::makeDirectories(linux_backend::systemRoot())) {
        setLastError(3);
        return false;
    }
    std::ofstream file(linux_backend::deviceSeedPath(), std::ios::trunc);
    file << text;
    // Flushes the buffered text, so the check below covers failures in opening, writing and
    // closing alike.
    file.close();
    if (!file) {
        setLastError(29);
        return false;
    }
    return true;
}

} // namespace vx::os::devices
