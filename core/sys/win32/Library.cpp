/*
 * Loads a library and finds its entry in the constructor, so an object exists only when both
 * succeeded; addresses taken from it must not be used after its destruction.
 */
#include "core/sys/win32/Library.h"

#include "core/sys/errors/Exceptions.h"
#include "os/DynamicLibrary.h"
#include "os/Error.h"

namespace vx::sys::win32 {

namespace {
constexpr std::uint32_t libraryEntryMissing = 33;
}

Library::Library(const std::string& libraryName, const std::string& entryName)
    : module_(os::loadLibrary(libraryName)) {
    entry_ = module_ == nullptr ? nullptr : getProcAddress(entryName);
    if (entry_ == nullptr) {
        // The error is saved before freeLibrary can replace it. The module is released here
        // because a throwing constructor never reaches the destructor.
        const std::uint32_t error = os::lastError();
        os::freeLibrary(module_);
        module_ = nullptr;
        throw SystemMessageException(libraryEntryMissing, error);
    }
}

Library::~Library() {
    os::freeLibrary(module_);
}

void* Library::getProcAddress(const std::string& entryName) const {
    return os::findLibraryEntry(module_, entryName);
}

} // namespace vx::sys::win32
