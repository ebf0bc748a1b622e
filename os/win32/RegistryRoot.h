#pragma once
// The key that HKEY_LOCAL_MACHINE stands for in this process: the system's own, or the key of the
// system root a test gave the process (os/Testing.h), so that what the test writes to the
// machine's settings stays inside its own root.

#include <windows.h>

namespace vx::os::win32_backend {

HKEY machineRoot();
// Null: the system's own again. The caller keeps the key open while it stands for the hive.
void setMachineRoot(HKEY key);

} // namespace vx::os::win32_backend
