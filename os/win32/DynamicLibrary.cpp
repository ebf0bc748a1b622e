#include "os/DynamicLibrary.h"

#include "os/Error.h"

#include <windows.h>

namespace vx::os {

// LoadLibraryA and GetProcAddress leave their own error numbers (126 and 127 for what is
// absent, 193 for a file that is no module of this processor); callers see them unchanged.
LibraryHandle loadLibrary(const std::string& fileName) {
    return reinterpret_cast<LibraryHandle>(::LoadLibraryA(fileName.c_str()));
}

LibraryHandle loadLibraryFile(const std::wstring& path) {
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, 0);
    if (module == nullptr)
        setLastError(::GetLastError());
    return reinterpret_cast<LibraryHandle>(module);
}

bool limitLibrarySearchToSystemFolder() {
    // Looked up, not imported: Windows 7 has the function only with an update, and a program
    // that imports it would not start at all without one.
    using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
    const auto setDefault = reinterpret_cast<SetDefaultDirectories>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    // The current folder leaves the search in any case.
    const BOOL currentLeft = ::SetDllDirectoryW(L"");
    if (setDefault == nullptr) {
        setLastError(ErrorProcNotFound);
        return false;
    }
    if (!setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32) || !currentLeft) {
        setLastError(::GetLastError());
        return false;
    }
    return true;
}

void* findLibraryEntry(LibraryHandle library, const std::string& entryName) {
    // GetProcAddress takes a null module as the program itself; ours means no library.
    if (library == nullptr) {
        setLastError(ErrorInvalidHandle);
        return nullptr;
    }
    return reinterpret_cast<void*>(
        ::GetProcAddress(static_cast<HMODULE>(library), entryName.c_str()));
}

void freeLibrary(LibraryHandle library) {
    if (library != nullptr)
        ::FreeLibrary(static_cast<HMODULE>(library));
}

} // namespace vx::os
