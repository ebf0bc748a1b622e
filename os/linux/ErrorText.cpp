/*
 * Turns a Windows error number into its English message on Linux, from a constant table compiled
 * into the program. The lookup reads the table from the top and copies out the first text whose
 * number matches. Nothing here is written after compile time, so calls from several threads need
 * no lock. A number without a row gives an empty optional, which leaves the wording for unknown
 * codes to the caller.
 */
#include "os/ErrorText.h"

#include "os/Error.h"

#include <array>
#include <utility>

namespace vx::os {

namespace {
// The system message table of this backend: the texts Windows gives for the numbers the core
// uses, without the trailing line break.
constexpr std::array<std::pair<std::uint32_t, const wchar_t*>, 39> messageTable{{
    {ErrorSuccess, L"The operation completed successfully."},
    {ErrorInvalidFunction, L"Incorrect function."},
    {ErrorFileNotFound, L"The system cannot find the file specified."},
    {ErrorPathNotFound, L"The system cannot find the path specified."},
    {ErrorAccessDenied, L"Access is denied."},
    {ErrorInvalidHandle, L"The handle is invalid."},
    {ErrorNotEnoughMemory, L"Not enough memory resources are available to process this command."},
    {ErrorInvalidData, L"The data is invalid."},
    {ErrorOutOfMemory, L"Not enough memory resources are available to complete this operation."},
    {ErrorNotReady, L"The device is not ready."},
    {ErrorGenFailure, L"A device attached to the system is not functioning."},
    {ErrorSharingViolation,
     L"The process cannot access the file because it is being used by another process."},
    {ErrorNotSupported, L"The request is not supported."},
    {ErrorFileExists, L"The file exists."},
    {ErrorInvalidParameter, L"The parameter is incorrect."},
    {ErrorBrokenPipe, L"The pipe has been ended."},
    {ErrorInsufficientBuffer, L"The data area passed to a system call is too small."},
    {ErrorInvalidName, L"The filename, directory name, or volume label syntax is incorrect."},
    {ErrorModNotFound, L"The specified module could not be found."},
    {ErrorProcNotFound, L"The specified procedure could not be found."},
    {ErrorBadPathname, L"The specified path is invalid."},
    {ErrorAlreadyExists, L"Cannot create a file when that file already exists."},
    {ErrorEnvvarNotFound, L"The system could not find the environment option that was entered."},
    {ErrorPipeBusy, L"All pipe instances are busy."},
    {ErrorMoreData, L"More data is available."},
    {ErrorWaitTimeout, L"The wait operation timed out."},
    {ErrorNoMoreItems, L"No more data is available."},
    {ErrorPipeConnected, L"There is a process on other end of the pipe."},
    {ErrorIoIncomplete, L"Overlapped I/O event is not in a signaled state."},
    {ErrorIoPending, L"Overlapped I/O operation is in progress."},
    {ErrorNoToken, L"An attempt was made to reference a token that does not exist."},
    {ErrorBadfile, L"The configuration registry database is corrupt."},
    {ErrorRegistryIoFailed,
     L"An I/O operation initiated by the registry failed unrecoverably. The registry could not "
     L"read in, or write out, or flush, one of the files that contain the system's image of the "
     L"registry."},
    {ErrorKeyDeleted, L"Illegal operation attempted on a registry key that has been marked for "
                      L"deletion."},
    {ErrorServiceDoesNotExist, L"The specified service does not exist as an installed service."},
    {ErrorNotFound, L"Element not found."},
    {ErrorPrivilegeNotHeld, L"A required privilege is not held by the client."},
    {ErrorInternalError, L"An internal error occurred."},
    {ErrorTimeout, L"This operation returned because the timeout period expired."},
}};
} // namespace

// The result owns its characters, so it does not depend on the table. Zero is looked up like the
// other numbers: ErrorSuccess has a row, so success yields a text and not an empty optional.
std::optional<std::wstring> systemErrorText(std::uint32_t code) {
    // A linear search is enough for 39 rows, and the rows need no sorting. The declared array
    // length has to follow the rows: one row too many does not compile, while one too few leaves a
    // zero-filled row with a null text pointer at the end.
    for (const auto& [number, text] : messageTable) {
        // The first match wins, so a second row for the same number would never be reached.
        if (number == code)
            return std::wstring(text);
    }
    // An empty optional, not an empty string, tells an unknown number from a known one.
    return std::nullopt;
}

} // namespace vx::os
