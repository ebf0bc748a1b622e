/*
 * Loads libraries and finds their entries, with two kinds of handle behind one type: modelled
 * system libraries and real ones from dlopen. Injected faults are checked first, so a test can
 * make even a present library or entry seem missing. Lookup and release must tell the two kinds
 * apart.
 */
#include "os/DynamicLibrary.h"

#include "os/Error.h"
#include "os/linux/FileSystemModel.h"
#include "os/linux/LibraryFaults.h"
#include "os/linux/SystemLibraries.h"

#include <dlfcn.h>

namespace vx::os {

LibraryHandle loadLibrary(const std::string& fileName) {
    if (linux_backend::libraryLoadFails(fileName)) {
        setLastError(ErrorModNotFound);
        return nullptr;
    }
    // A modelled library takes precedence over a file of the same name.
    if (void* system = linux_backend::systemLibrary(fileName))
        return system;
    void* handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        setLastError(ErrorModNotFound);
    return handle;
}

LibraryHandle loadLibraryFile(const std::wstring& path) {
    std::string native;
    if (!linux_backend::files::nativePath(path, native))
        return nullptr;
    return loadLibrary(native);
}

bool limitLibrarySearchToSystemFolder() {
    return true;
}

void* findLibraryEntry(LibraryHandle library, const std::string& entryName) {
    if (library == nullptr) {
        setLastError(ErrorInvalidHandle);
        return nullptr;
    }
    if (linux_backend::libraryEntryHidden(entryName)) {
        setLastError(ErrorProcNotFound);
        return nullptr;
    }
    // A system library's handle did not come from dlopen, so dlsym must not receive it.
    void* entry = linux_backend::isSystemLibrary(library)
                      ? linux_backend::systemLibraryEntry(library, entryName)
                      : ::dlsym(library, entryName.c_str());
    if (entry == nullptr)
        setLastError(ErrorProcNotFound);
    return entry;
}

void freeLibrary(LibraryHandle library) {
    // For the same reason only dlopen handles are closed; null is ignored.
    if (library != nullptr && !linux_backend::isSystemLibrary(library))
        ::dlclose(library);
}

} // namespace vx::os
