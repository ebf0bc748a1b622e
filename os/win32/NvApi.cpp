#include "os/NvApi.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace vx::os::nvapi {

namespace {

constexpr Status StatusInvalidArgument = -5;

// The kit's functions as the installer calls them, each answering the kit's status; the
// settings session and the profile are the kit's opaque handles.
using InitializeFunction = Status (*)();
using CreateSessionFunction = Status (*)(Session*);
using SessionFunction = Status (*)(Session);
using FindProfileFunction = Status (*)(Session, char16_t*, Profile*);
using DeleteProfileFunction = Status (*)(Session, Profile);
using ErrorMessageFunction = Status (*)(Status, char*);

struct Kit {
    InitializeFunction initialize = nullptr;
    CreateSessionFunction createSession = nullptr;
    SessionFunction loadSettings = nullptr;
    FindProfileFunction findProfileByName = nullptr;
    DeleteProfileFunction deleteProfile = nullptr;
    SessionFunction saveSettings = nullptr;
    SessionFunction destroySession = nullptr;
    ErrorMessageFunction errorMessage = nullptr;

    bool complete() const {
        return initialize != nullptr && createSession != nullptr && loadSettings != nullptr &&
               findProfileByName != nullptr && deleteProfile != nullptr &&
               saveSettings != nullptr && destroySession != nullptr && errorMessage != nullptr;
    }
};

template <class Function> void bind(HMODULE library, const char* name, Function& function) {
    // Through the generic function type, which any function pointer may be cast to and from.
    function =
        reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
}

// Loaded once for the process and kept. The vendor's library comes from the system folder by its
// full path only: a library of that name beside the installer or in its current folder is never
// loaded into the elevated process. 32-bit processes take the 32-bit library, which a 64-bit
// system keeps under the same system path for them.
const Kit& kit() {
    static const Kit loaded = [] {
        Kit found;
        wchar_t folder[MAX_PATH];
        const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return found;
        const std::wstring path =
            std::wstring(folder, length) + (sizeof(void*) == 8 ? L"\\nvapi64.dll" : L"\\nvapi.dll");
        HMODULE library = ::LoadLibraryExW(
            path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (library == nullptr)
            return found;
        bind(library, "NvAPI_Initialize", found.initialize);
        bind(library, "NvAPI_DRS_CreateSession", found.createSession);
        bind(library, "NvAPI_DRS_LoadSettings", found.loadSettings);
        bind(library, "NvAPI_DRS_FindProfileByName", found.findProfileByName);
        bind(library, "NvAPI_DRS_DeleteProfile", found.deleteProfile);
        bind(library, "NvAPI_DRS_SaveSettings", found.saveSettings);
        bind(library, "NvAPI_DRS_DestroySession", found.destroySession);
        bind(library, "NvAPI_GetErrorMessage", found.errorMessage);
        // A library without every function the installer calls is none it can use.
        if (!found.complete()) {
            ::FreeLibrary(library);
            return Kit{};
        }
        return found;
    }();
    return loaded;
}

} // namespace

Status initialize() {
    return kit().complete() ? kit().initialize() : StatusLibraryNotFound;
}

Status createSession(Session& session) {
    return kit().complete() ? kit().createSession(&session) : StatusLibraryNotFound;
}

Status loadSettings(Session session) {
    return kit().complete() ? kit().loadSettings(session) : StatusLibraryNotFound;
}

Status findProfileByName(Session session, const std::u16string& name, Profile& profile) {
    if (!kit().complete())
        return StatusLibraryNotFound;
    if (name.size() > MaxNameLength)
        return StatusInvalidArgument;
    // The kit's fixed-size text, zero-filled behind the name.
    char16_t text[MaxNameLength + 1] = {};
    std::copy(name.begin(), name.end(), text);
    return kit().findProfileByName(session, text, &profile);
}

Status deleteProfile(Session session, Profile profile) {
    return kit().complete() ? kit().deleteProfile(session, profile) : StatusLibraryNotFound;
}

Status saveSettings(Session session) {
    return kit().complete() ? kit().saveSettings(session) : StatusLibraryNotFound;
}

Status destroySession(Session session) {
    return kit().complete() ? kit().destroySession(session) : StatusLibraryNotFound;
}

std::string errorMessage(Status status) {
    if (!kit().complete())
        return status == StatusOk ? "NVAPI_OK" : "NVAPI_LIBRARY_NOT_FOUND";
    char text[64] = {};
    if (kit().errorMessage(status, text) != StatusOk)
        return "NVAPI status " + std::to_string(status);
    return std::string(text, strnlen(text, sizeof text - 1));
}

} // namespace vx::os::nvapi
