#pragma once
// Win32 error numbers and the calling thread's last error, on every backend.

#include <cstdint>

namespace vx::os {

// The error numbers the core quotes; every backend reports failures with these values.
enum Win32Error : std::uint32_t {
    ErrorSuccess = 0,
    ErrorInvalidFunction = 1,
    ErrorFileNotFound = 2,
    ErrorPathNotFound = 3,
    ErrorAccessDenied = 5,
    ErrorInvalidHandle = 6,
    ErrorNotEnoughMemory = 8,
    ErrorInvalidData = 13,
    ErrorOutOfMemory = 14,
    ErrorNotReady = 21,
    ErrorWriteFault = 29,
    ErrorGenFailure = 31,
    ErrorSharingViolation = 32,
    ErrorNotSupported = 50,
    ErrorFileExists = 80,
    ErrorInvalidParameter = 87,
    ErrorBrokenPipe = 109,
    ErrorInsufficientBuffer = 122,
    ErrorInvalidName = 123,
    ErrorModNotFound = 126,
    ErrorProcNotFound = 127,
    ErrorAlreadyExists = 183,
    ErrorBadPathname = 161,
    ErrorEnvvarNotFound = 203,
    ErrorMoreData = 234,
    ErrorNoMoreItems = 259,
    ErrorWaitTimeout = 258,
    ErrorPipeBusy = 231,
    ErrorPipeConnected = 535,
    ErrorIoIncomplete = 996,
    ErrorIoPending = 997,
    ErrorNoToken = 1008,
    ErrorBadfile = 1009,
    ErrorRegistryIoFailed = 1016,
    ErrorKeyDeleted = 1018,
    ErrorServiceDoesNotExist = 1060,
    ErrorNotFound = 1168,
    ErrorInternalError = 1359,
    ErrorTimeout = 1460,
    ErrorPrivilegeNotHeld = 1314,
    ErrorNoneMapped = 1332,
    ErrorInvalidSid = 1337,
};

// The calling thread's last error (GetLastError / SetLastError).
std::uint32_t lastError();
void setLastError(std::uint32_t code);

// The calling thread's last socket error (WSAGetLastError).
std::uint32_t lastSocketError();

} // namespace vx::os
