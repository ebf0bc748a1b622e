#include "os/Testing.h"

#include <windows.h>

namespace vx::os::testing {

// Library faults would need a fault table inside the loader calls of every production module;
// on Windows those calls stay the system's own, so these hooks are not offered.
std::string unsupportedReason() {
    return "the Windows backend calls the system loader directly and injects no library faults";
}

bool failLibraryLoad(const std::string&) {
    return false;
}

bool hideLibraryEntry(const std::string&) {
    return false;
}

void clearLibraryFaults() {}

GuardedBuffer::GuardedBuffer(std::size_t size) : size_(size) {
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    const std::size_t dataPages = (size + page - 1) / page;
    mappingSize_ = (dataPages + 1) * page;
    void* mapping = ::VirtualAlloc(nullptr, mappingSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (mapping == nullptr)
        return;
    auto* bytes = static_cast<unsigned char*>(mapping);
    DWORD previous = 0;
    if (::VirtualProtect(bytes + dataPages * page, page, PAGE_NOACCESS, &previous) == 0) {
        ::VirtualFree(mapping, 0, MEM_RELEASE);
        return;
    }
    mapping_ = mapping;
    data_ = bytes + dataPages * page - size;
}

GuardedBuffer::~GuardedBuffer() {
    if (mapping_ != nullptr)
        ::VirtualFree(mapping_, 0, MEM_RELEASE);
}

} // namespace vx::os::testing
