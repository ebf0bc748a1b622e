#pragma once
// The installer's registry chores: values deleted, environment variables removed, services
// created or disabled through their keys, volatile keys made.

#include "core/sys/logger/Logged.h"
#include "os/Registry.h"

#include <cstdint>
#include <string>

namespace vx::sys::win32 {

// Deletes the value when the key has it; true also when it had not, false on a registry failure.
bool deleteRegistryValue(const std::wstring& keyPath, const std::wstring& valueName);

// The machine's environment variable of that name.
bool removeMachineEnvironmentVariable(const std::wstring& name);
// The variable of that name in the "Environment" key of every sub-key of HKEY_USERS; a key
// without it is passed over, and a failure to list HKEY_USERS ends the call.
void removeUserEnvironmentVariables(const std::wstring& name);
// Tells every top-level window that the environment changed (WM_SETTINGCHANGE with
// "Environment"), so that programs started from now on do not inherit a removed variable.
bool broadcastEnvironmentChange();

// Creates a service started by the service control manager of the active database; false when
// the manager cannot be opened or the service not created.
bool createService(const std::wstring& serviceName, const std::wstring& displayName,
                   std::uint32_t startType, std::uint32_t serviceType,
                   const std::wstring& imagePath);
bool createKernelDriverService(const std::wstring& serviceName, std::uint32_t startType,
                               const std::wstring& imagePath);

// Sets "DeleteFlag" 1 and "Start" 4 (disabled) in the service's key; a failure is logged, not
// raised.
void markServiceForDeletion(const Logger::Logged& logger, const std::string& serviceName);

// Creates (or opens) parent\subKeyPath non-volatile with write access and the view bits of the
// access, then keyName below it as a volatile key, gone at the next restart, into key. Answers
// 0 or the error of the failing step.
std::uint32_t createVolatileKey(os::registry::Key parent, const std::wstring& subKeyPath,
                                const std::wstring& keyName, std::uint32_t access,
                                os::registry::Key& key);

} // namespace vx::sys::win32
