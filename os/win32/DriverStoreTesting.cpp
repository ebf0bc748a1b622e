#include "os/DriverStoreTesting.h"

// The Windows backend uses the system's own driver store, which takes no injected faults.
namespace vx::os::testing {

bool failOemUninstall(std::uint32_t) {
    return false;
}

bool failInfFileList(std::uint32_t) {
    return false;
}

bool failOemCopy(std::uint32_t) {
    return false;
}

} // namespace vx::os::testing
