#pragma once
// The present devices a host process seeds for the device model before the core starts: the
// file "devices.txt" under the system root, read once, when the model is first used. One
// statement per line, each device's lines after its "device" line:
//   device <instance identifier>
//   parent <instance identifier of the parent>
//   interface <class GUID, 8-4-4-4-12 hexadecimal digits> <device path>
//   property <decimal code> <text>      (stored with its terminator; "|" separates the texts of
//                                        a multi-string, which ends with an empty one)
// Blank lines and lines starting with "#" are ignored.

#include "os/DeviceTesting.h"

#include <string>
#include <vector>

namespace vx::os::linux_backend {

// False, with nothing added, when a line is not one of the statements above.
bool parseDeviceSeed(const std::string& text, std::vector<testing::SeedDevice>& devices);

// The file's path under the current system root.
std::string deviceSeedPath();

} // namespace vx::os::linux_backend
