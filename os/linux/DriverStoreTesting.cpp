/*
 * Stores the error numbers that the driver package functions then fail with; 0 lets them work
 * normally again.
 */
#include "os/DriverStoreTesting.h"

#include "os/linux/DriverStoreModel.h"

namespace vx::os::testing {

bool failOemUninstall(std::uint32_t error) {
    linux_backend::oemUninstallFault() = error;
    return true;
}

bool failInfFileList(std::uint32_t error) {
    linux_backend::infListFault() = error;
    return true;
}

bool failOemCopy(std::uint32_t error) {
    linux_backend::oemCopyFault() = error;
    return true;
}

} // namespace vx::os::testing
