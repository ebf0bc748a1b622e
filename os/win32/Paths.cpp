#include "os/Paths.h"

#include "os/Error.h"

#include <windows.h>

namespace vx::os {

namespace {
// GetModuleFileNameA truncates silently (with error 122) when the buffer is short, so the
// buffer grows until the whole path fits; paths past MAX_PATH are possible with long-path names.
std::string moduleFileName(HMODULE module) {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) {
            setLastError(ErrorInsufficientBuffer);
            return {};
        }
        path.resize(path.size() * 2);
    }
}
} // namespace

char pathSeparator() {
    return '\\';
}

std::string executablePath() {
    return moduleFileName(nullptr);
}

std::string modulePath() {
    static const int anchor = 0;
    HMODULE module = nullptr;
    if (::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                 GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCSTR>(&anchor), &module) == 0)
        return {};
    return moduleFileName(module);
}

std::string temporaryPath() {
    // A short buffer makes the call return the size it needs, terminator included; the setting
    // may change between two calls, hence a few attempts.
    std::string path(MAX_PATH + 1, '\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = ::GetTempPathA(static_cast<DWORD>(path.size()), path.data());
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);
    }
    setLastError(ErrorInsufficientBuffer);
    return {};
}

} // namespace vx::os
