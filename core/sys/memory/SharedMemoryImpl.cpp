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
    mapping_ = mapping.handle;
    openedExisting_ = mapping.openedExisting;

    if (access == AccessConsoleUserRead || access == AccessConsoleUserReadWrite) {
        if (!os::sharedmemory::grantConsoleUser(mapping_, access == AccessConsoleUserReadWrite)) {
            const std::uint32_t error = os::lastError();
            os::closeHandle(mapping_);
            throw SystemError(PlatformCallFailed, error);
        }
    }
    address_ = os::sharedmemory::mapView(mapping_, size);
    if (address_ == nullptr) {
        const std::uint32_t error = os::lastError();
        os::closeHandle(mapping_);
        throw SystemMessageException(ViewNotMapped, error);
    }
}

SharedMemoryImpl::~SharedMemoryImpl() {
    os::sharedmemory::unmapView(address_, size_);
    os::closeHandle(mapping_);
}

} // namespace vx::sys
