#pragma once
// Registry steps shared by the settings tree and its change watch.

#include "core/sys/logger/Logged.h"
#include "os/Registry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::sys {

namespace win32 {
class UserImpersonator;
class UserImpersonatorFactory;
} // namespace win32

namespace persist {

// Access rights per mode: 0 read, 1 create, 2 notify, 3 delete.
enum Mode : int { ReadMode = 0, CreateMode = 1, NotifyMode = 2, DeleteMode = 3 };
std::uint32_t accessOf(int mode);

// Opens (mode 1: creates) the path below root one component at a time, closing every parent
// handle, the root too. Null with the platform's last error set to the failing result; an empty
// component opens the same key again. PersistBadFlags for an unknown mode.
os::registry::Key openPath(os::registry::Key root, const std::vector<std::string>& components,
                           int mode, bool isVolatile);

// An impersonator of the logged-on user (through the factory, else the logged-on-user kind).
std::unique_ptr<win32::UserImpersonator> impersonate(win32::UserImpersonatorFactory* factory);

// The current-user root of the calling thread's identity, or null (last error set).
os::registry::Key openCurrentUserRoot(std::uint32_t access);

// The process-wide "PersistRegAccess" logger of every settings-tree line.
const Logger::Logged& persistLogger();

} // namespace persist
} // namespace vx::sys
