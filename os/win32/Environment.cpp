/*
 * Reads and writes variables in this process's own environment block, leaving the reason for a
 * failure in the last error.
 */
#include "os/Environment.h"

#include "os/Error.h"

#include <windows.h>

#include <vector>

namespace vx::os {

bool environmentVariable(const std::wstring& name, std::wstring& value) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetEnvironmentVariableW(name.c_str(), buffer.data(),
                                                       static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            const DWORD error = ::GetLastError();
            setLastError(error == 0 ? std::uint32_t(ErrorEnvvarNotFound) : error);
            return false;
        }
        // A length that fits excludes the terminator, while one that does not fit includes it. A
        // value of 300 characters returns 301 against the first 260, then 300 against 301. The
        // loop also covers a value that grows between calls.
        if (length < buffer.size()) {
            value.assign(buffer.data(), length);
            return true;
        }
        buffer.resize(length);
    }
}

bool setEnvironmentVariable(const std::wstring& name, const std::wstring& value) {
    if (!::SetEnvironmentVariableW(name.c_str(), value.c_str())) {
        setLastError(::GetLastError());
        return false;
    }
    return true;
}

} // namespace vx::os
