/*
 * Edits the registry and the service database for the installer and turns failures into return
 * values or log lines. Environment variables go by way of deleteRegistryValue, from the machine's
 * key or from the key of each user listed under HKEY_USERS. The removals do not announce the
 * change, so broadcastEnvironmentChange belongs after the last of them. Services are created
 * through the service control manager, but marked for deletion and disabled by writing to their
 * registry key.
 */
#include "setup/support/win32/RegistryUtilities.h"

#include "core/sys/text/StringUtils.h"
#include "os/DisplayConfig.h"
#include "os/Error.h"
#include "os/Services.h"
#include "setup/support/registry/RegistryKeyFactory.h"

namespace vx::sys::win32 {

using registry::RegistryException;
using registry::WideRegistryKey;

bool deleteRegistryValue(const std::wstring& keyPath, const std::wstring& valueName) {
    try {
        const WideRegistryKey key(keyPath);
        if (key.hasValue(valueName))
            key.value(valueName).remove();
        return true;
    } catch (const RegistryException&) {
        return false;
    }
}

bool removeMachineEnvironmentVariable(const std::wstring& name) {
    return deleteRegistryValue(
        L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
        name);
}

void removeUserEnvironmentVariables(const std::wstring& name) {
    std::vector<std::wstring> users;
    try {
        users = WideRegistryKey(L"HKEY_USERS").subKeys()->names();
    } catch (const RegistryException& failure) {
        static const Logger::Logged logger("RegistryUtilities");
        VX_LOG_AT(logger, Logger::Warn) << "users not listed: " << toNarrow(failure.message());
        return;
    }
    // Each result is dropped, so a user whose key cannot be opened or changed does not stop the
    // others. HKEY_USERS holds just the profiles loaded now; its sub-key .DEFAULT, for example,
    // gives HKEY_USERS\.DEFAULT\Environment.
    for (const std::wstring& user : users)
        deleteRegistryValue(L"HKEY_USERS\\" + user + L"\\Environment", name);
}

bool broadcastEnvironmentChange() {
    return os::display::broadcastEnvironmentChange();
}

bool createService(const std::wstring& serviceName, const std::wstring& displayName,
                   std::uint32_t startType, std::uint32_t serviceType,
                   const std::wstring& imagePath) {
    const os::service::OwnedServiceHandle manager(
        os::service::openManager("ServicesActive", os::service::ScManagerCreateService));
    if (!manager)
        return false;
    // Both handles are closed on return, the service's before the manager's; the service itself
    // stays registered.
    const os::service::OwnedServiceHandle service(os::service::createService(
        manager.get(), serviceName, displayName, os::service::ServiceAllAccess, serviceType,
        startType, os::service::ErrorNormal, imagePath));
    return static_cast<bool>(service);
}

bool createKernelDriverService(const std::wstring& serviceName, std::uint32_t startType,
                               const std::wstring& imagePath) {
    // The start type comes before the service type in createService; both are 32-bit numbers, so
    // the compiler does not notice a swap.
    return createService(serviceName, L"", startType, os::service::KernelDriver, imagePath);
}

void markServiceForDeletion(const Logger::Logged& logger, const std::string& serviceName) {
    try {
        const std::string path = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\" + serviceName;
        const WideRegistryKey key(toWide(path));
        if (key.hasValue(L"DeleteFlag"))
            key.value(L"DeleteFlag").set(1u);
        else
            key.createValue(L"DeleteFlag", 1u);
        // Written after the mark and without rollback: if this throws, DeleteFlag stays set and
        // Start keeps its old value, while a failure on DeleteFlag leaves Start untouched.
        key.value(L"Start").set(os::service::Disabled);
    } catch (const RegistryException& failure) {
        VX_LOG_AT(logger, Logger::Warn)
            << "service " << serviceName
            << " not marked for deletion: " << toNarrow(failure.message());
    }
}

std::uint32_t createVolatileKey(os::registry::Key parent, const std::wstring& subKeyPath,
                                const std::wstring& keyName, std::uint32_t access,
                                os::registry::Key& key) {
    os::registry::OwnedKey intermediate;
    // Just the view bits are taken over from the access, so that both keys land in the same
    // registry view; a read-only access still gets a writable parent here, which creating the
    // sub-key needs.
    if (const std::uint32_t error = os::registry::createKeyWide(
            parent, subKeyPath, os::registry::KeyWrite | (access & os::registry::KeyWow64Views),
            false, intermediate.receive()))
        return error;
    return os::registry::createKeyWide(intermediate.get(), keyName, access, true, key);
}

} // namespace vx::sys::win32
