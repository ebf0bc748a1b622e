/*
 * Makes a service startable again through its registry key, the counterpart of
 * markServiceForDeletion. The key is opened once, and the same handle serves to delete DeleteFlag
 * and then to write Start. The service control manager is not called.
 */
#include "setup/support/win32/ServiceStart.h"

#include "os/Registry.h"

namespace vx::sys::win32 {

std::uint32_t setServiceStart(const Logger::Logged& logger, const std::string& serviceName,
                              std::uint32_t startType) {
    os::registry::OwnedKey key;
    const std::string path = "SYSTEM\\CurrentControlSet\\Services\\" + serviceName;
    if (const std::uint32_t error =
            os::registry::openKey(os::registry::hiveKey(os::registry::Hive::LocalMachine), path,
                                  os::registry::KeyAllAccess, key.receive())) {
        VX_LOG_AT(logger, Logger::Error) << "service key " << path << " not opened: err=" << error;
        return error;
    }
    VX_LOG_AT(logger, Logger::Info)
        << "setting the start type of " << serviceName << " to " << startType;
    // This error lives just inside the if: it is logged, and the function's answer comes from the
    // write of Start below.
    if (const std::uint32_t error = os::registry::deleteValue(key.get(), "DeleteFlag"))
        VX_LOG_AT(logger, Logger::Error)
            << "deletion mark of " << serviceName << " not deleted: err=" << error;
    // A RegDword is four bytes, which is what the address and size of the 32-bit startType supply.
    const std::uint32_t error = os::registry::setValue(key.get(), "Start", os::registry::RegDword,
                                                       &startType, sizeof(startType));
    if (error != 0)
        VX_LOG_AT(logger, Logger::Error)
            << "start type of " << serviceName << " not written: err=" << error;
    else
        VX_LOG_AT(logger, Logger::Info) << "start type of " << serviceName << " written";
    return error;
}

} // namespace vx::sys::win32
