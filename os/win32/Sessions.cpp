/*
 * Reaches the console session, user profiles and desktops through the Windows API. A service-like
 * caller can take the session id from activeConsoleSessionId, get its user's token from
 * queryUserToken and pass that to loadUserProfile, then undo the last step with unloadUserProfile.
 * Failures are recorded through setLastError, except in activeConsoleSessionId and threadDesktop,
 * which only return the plain result.
 */
#include "os/Sessions.h"

#include "os/Error.h"
#include "os/win32/NativeHandles.h"

#include <windows.h>

#include <userenv.h>

#include <atomic>
#include <vector>

namespace vx::os::sessions {

namespace {

// The console functions are looked up at run time: wtsapi32.dll is not there on every system
// and the lookup must not make the program fail to load. Each library stays loaded.
template <class Function> Function lookUp(const char* library, const char* entry) {
    // These statics exist once per Function type, not per name, so each type must serve a single
    // entry point. A failed lookup is remembered as well and not tried again.
    static std::atomic<bool> looked{false};
    static std::atomic<Function> function{nullptr};
    if (!looked.load()) {
        HMODULE module = ::LoadLibraryA(library);
        function = module == nullptr ? nullptr
                                     : reinterpret_cast<Function>(reinterpret_cast<void*>(
                                           ::GetProcAddress(module, entry)));
        // Set after the pointer, so a thread that sees true also sees the final pointer. Two
        // threads may both do the lookup, with the same result.
        looked = true;
    }
    return function.load();
}

using GetConsoleSession = DWORD(WINAPI*)();
using QueryUserToken = BOOL(WINAPI*)(ULONG, PHANDLE);

} // namespace

std::uint32_t activeConsoleSessionId() {
    const auto function = lookUp<GetConsoleSession>("kernel32.dll", "WTSGetActiveConsoleSessionId");
    // 0 also stands for a system without the function, so it does not prove that session 0 is at
    // the console.
    return function == nullptr ? 0 : function();
}

bool queryUserToken(std::uint32_t sessionId, security::Token& token) {
    const auto function = lookUp<QueryUserToken>("wtsapi32.dll", "WTSQueryUserToken");
    if (function == nullptr) {
        setLastError(ErrorProcNotFound);
        return false;
    }
    HANDLE handle = nullptr;
    if (!function(sessionId, &handle)) {
        setLastError(::GetLastError());
        return false;
    }
    token = win32_backend::tokenOf(handle);
    return true;
}

bool loadUserProfile(security::Token token, const std::string& userName, registry::Key& hiveRoot,
                     Handle& profile) {
    // lpUserName is a pointer to non-const characters, hence a writable, null-terminated copy that
    // lives through the call.
    std::vector<char> name(userName.begin(), userName.end());
    name.push_back('\0');
    PROFILEINFOA information{};
    information.dwSize = sizeof information;
    information.lpUserName = name.data();
    if (!::LoadUserProfileA(token, &information)) {
        setLastError(::GetLastError());
        return false;
    }
    // Both outputs are the same handle in two types. unloadUserProfile closes it, so hiveRoot must
    // not be closed separately or used afterwards.
    hiveRoot = win32_backend::keyOf(static_cast<HKEY>(information.hProfile));
    profile = win32_backend::handleOf(information.hProfile);
    return true;
}

bool unloadUserProfile(security::Token token, Handle profile) {
    if (::UnloadUserProfile(token, profile))
        return true;
    setLastError(::GetLastError());
    return false;
}

Desktop openDesktop(const std::string& name, std::uint32_t flags, bool inheritable,
                    std::uint32_t access) {
    HDESK desktop = ::OpenDesktopA(name.c_str(), flags, inheritable ? TRUE : FALSE, access);
    if (desktop == nullptr)
        setLastError(::GetLastError());
    return desktop;
}

Desktop openInputDesktop(std::uint32_t flags, bool inheritable, std::uint32_t access) {
    HDESK desktop = ::OpenInputDesktop(flags, inheritable ? TRUE : FALSE, access);
    if (desktop == nullptr)
        setLastError(::GetLastError());
    return desktop;
}

Desktop threadDesktop(std::uint32_t threadId) {
    // This handle is borrowed from the thread and needs no closeDesktop.
    return ::GetThreadDesktop(threadId);
}

bool setThreadDesktop(Desktop desktop) {
    // The system refuses this while the thread has windows or hooks on its current desktop.
    if (::SetThreadDesktop(static_cast<HDESK>(desktop)))
        return true;
    setLastError(::GetLastError());
    return false;
}

bool closeDesktop(Desktop desktop) {
    if (::CloseDesktop(static_cast<HDESK>(desktop)))
        return true;
    setLastError(::GetLastError());
    return false;
}

bool userObjectName(void* object, std::string& name) {
    DWORD needed = 0;
    ::GetUserObjectInformationA(object, UOI_NAME, nullptr, 0, &needed);
    // The first call only asks for the size. If it fails, needed stays 0 and the one-byte buffer
    // lets the second call fail and supply the error.
    std::vector<char> buffer(needed == 0 ? 1 : needed, '\0');
    if (!::GetUserObjectInformationA(object, UOI_NAME, buffer.data(),
                                     static_cast<DWORD>(buffer.size()), &needed)) {
        setLastError(::GetLastError());
        return false;
    }
    name.assign(buffer.data());
    return true;
}

} // namespace vx::os::sessions
