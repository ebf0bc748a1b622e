#pragma once
// Devices seeded into the platform layer's device model, for the tests of what reads it.

#include "core/platform/devinfo/GuidFunctions.h"
#include "os/DeviceTesting.h"

#include <string>

namespace vx::sys::test {

// A device with one interface of the class at the path.
inline os::testing::SeedDevice deviceWithInterface(const std::string& instanceId,
                                                   const GUID& classGuid,
                                                   const std::string& interfacePath) {
    os::testing::SeedDevice device;
    device.instanceId = instanceId;
    os::testing::SeedInterface path;
    win32::guidToBytes(classGuid, path.classGuid);
    path.path = interfacePath;
    device.interfaces.push_back(path);
    return device;
}

} // namespace vx::sys::test
