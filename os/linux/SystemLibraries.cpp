/*
 * Answers run-time binding by name from static tables. A library handle is the address of its row
 * in libraries, so it lasts as long as the process and nothing has to release it.
 */
#include "os/linux/SystemLibraries.h"

#include "os/linux/SystemEntries.h"

#include <cstring>
#include <strings.h>

namespace vx::os::linux_backend {

namespace {

struct SystemEntry {
    const char* name;
    void* address;
};

struct SystemLibrary {
    const char* fileName;
    const SystemEntry* entries;
    std::size_t entryCount;
};

void* entryAddress(auto function) {
    return reinterpret_cast<void*>(function);
}

const SystemEntry advapiEntries[] = {
    {"RegDeleteKeyExA", entryAddress(&registry::deleteKeyExA)},
    {"RegDeleteKeyExW", entryAddress(&registry::deleteKeyExW)},
};

const SystemLibrary libraries[] = {
    {"advapi32.dll", advapiEntries, std::size(advapiEntries)},
};

} // namespace

void* systemLibrary(const std::string& fileName) {
    for (const SystemLibrary& library : libraries) {
        // The whole string is compared: ADVAPI32.DLL matches, a name with a directory or without
        // .dll does not.
        if (::strcasecmp(library.fileName, fileName.c_str()) == 0)
            return const_cast<SystemLibrary*>(&library);
    }
    return nullptr;
}

bool isSystemLibrary(void* library) {
    for (const SystemLibrary& known : libraries) {
        // Only addresses are compared, so a handle of another kind may be asked about too.
        if (library == &known)
            return true;
    }
    return false;
}

// The handle is dereferenced unchecked, so it must come from systemLibrary; entry names are
// case-sensitive.
void* systemLibraryEntry(void* library, const std::string& entryName) {
    const auto* known = static_cast<const SystemLibrary*>(library);
    for (std::size_t i = 0; i < known->entryCount; ++i) {
        if (entryName == known->entries[i].name)
            return known->entries[i].address;
    }
    return nullptr;
}

} // namespace vx::os::linux_backend
