/*
 * Creates or opens a named shared memory block and keeps it mapped for the object's lifetime. The
 * constructor makes the mapping, grants the console user access when asked to, then maps the view.
 * A failure in one of these steps throws, so a constructed object has an address.
 */
#include "core/sys/memory/SharedMemoryImpl.h"

#include "core/sys/errors/Exceptions.h"
#include "os/Error.h"
#include "os/SharedMemory.h"

namespace vx::sys {

namespace {
constexpr std::uint32_t MappingNotCreated = 39;
constexpr std::uint32_t ViewNotMapped = 40;
} // namespace

std::unique_ptr<SharedMemory> SharedMemory::create(const std::string& name, std::uint64_t size,
                                                   int access) {
    return std::make_unique<SharedMemoryImpl>(name, size, access);
}

SharedMemoryImpl::SharedMemoryImpl(const std::string& name, std::uint64_t size, int access)
    : size_(size) {
    os::sharedmemory::Mapping mapping =
        os::sharedmemory::createMapping("Global\\" + name, size, true);
    // Without the right to create global objects the session's own namespace still works; a
    // global name that another owner holds is not taken over there.
    if (mapping.handle == nullptr && os::lastError() != os::ErrorAlreadyExists)
        mapping = os::sharedmemory::createMapping(name, size, true);
    if (mapping.handle == nullptr)
        throw SystemMessageException(MappingNotCreated, os::lastError());
    mapping_.reset(mapping.handle);
    // size_ stays the size asked for, also when the mapping already existed.
    openedExisting_ = mapping.openedExisting;

    // Other access values skip the grant. It comes before the view is mapped, so a failure here
    // leaves no view behind, which matters because the destructor does not run after a throwing
    // constructor.
    if (access == AccessConsoleUserRead || access == AccessConsoleUserReadWrite) {
        if (!os::sharedmemory::grantConsoleUser(mapping_.get(),
                                                access == AccessConsoleUserReadWrite)) {
            throw SystemError(PlatformCallFailed, os::lastError());
        }
    }
    address_ = os::sharedmemory::mapView(mapping_.get(), size);
    if (address_ == nullptr) {
        throw SystemMessageException(ViewNotMapped, os::lastError());
    }
}

SharedMemoryImpl::~SharedMemoryImpl() {
    os::sharedmemory::unmapView(address_, size_);
}

} // namespace vx::sys
