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
