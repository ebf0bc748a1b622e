#include "os/Sessions.h"

#include "os/Error.h"

#include <windows.h>

namespace vx::os::sessions {

namespace {
// Functions that not every Windows has, found at run time in the module that holds them.
template <typename Function> Function systemEntry(const char* module, const char* name) {
    HMODULE library = ::GetModuleHandleA(module);
    if (library == nullptr)
        library = ::LoadLibraryA(module);
    if (library == nullptr)
        return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}
} // namespace

std::uint32_t activeConsoleSessionId() {
    using Function = DWORD(WINAPI*)();
    static const auto function =
        systemEntry<Function>("kernel32.dll", "WTSGetActiveConsoleSessionId");
    return function == nullptr ? 0 : function();
}

bool queryUserToken(std::uint32_t sessionId, security::Token& token) {
    using Function = BOOL(WINAPI*)(ULONG, PHANDLE);
    static const auto function = systemEntry<Function>("wtsapi32.dll", "WTSQueryUserToken");
    if (function == nullptr) {
        setLastError(ErrorProcNotFound);
        return false;
    }
    HANDLE result = nullptr;
    if (function(sessionId, &result) == 0)
        return false;
    token = result;
    return true;
}

Desktop openDesktop(const std::string& name, std::uint32_t flags, bool inheritable,
                    std::uint32_t access) {
    return ::OpenDesktopA(name.c_str(), flags, inheritable ? TRUE : FALSE, access);
}

Desktop threadDesktop(std::uint32_t threadId) {
    return ::GetThreadDesktop(threadId);
}

bool setThreadDesktop(Desktop desktop) {
    return ::SetThreadDesktop(static_cast<HDESK>(desktop)) != 0;
}

bool closeDesktop(Desktop desktop) {
    return ::CloseDesktop(static_cast<HDESK>(desktop)) != 0;
}

std::uint32_t currentThreadId() {
    return ::GetCurrentThreadId();
}

bool userObjectName(void* object, std::string& name) {
    std::string buffer(64, '\0');
    for (;;) {
        DWORD needed = 0;
        if (::GetUserObjectInformationA(object, UOI_NAME, buffer.data(),
                                        static_cast<DWORD>(buffer.size()), &needed) != 0) {
            name = buffer.c_str();
            return true;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size())
            return false;
        buffer.assign(needed, '\0');
    }
}

} // namespace vx::os::sessions
