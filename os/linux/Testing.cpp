#include "os/Testing.h"

#include "LibraryFaults.h"

#include <mutex>
#include <set>
#include <sys/mman.h>
#include <unistd.h>

namespace vx::os::testing {

namespace {
struct LibraryFaults {
    std::mutex lock;
    std::set<std::string> failingLibraries;
    std::set<std::string> hiddenEntries;
};

LibraryFaults& libraryFaults() {
    static LibraryFaults faults;
    return faults;
}
} // namespace

std::string unsupportedReason() {
    return {};
}

std::string debugOutputUncapturedReason() {
    return {};
}

bool failLibraryLoad(const std::string& fileName) {
    std::lock_guard guard(libraryFaults().lock);
    libraryFaults().failingLibraries.insert(fileName);
    return true;
}

bool hideLibraryEntry(const std::string& entryName) {
    std::lock_guard guard(libraryFaults().lock);
    libraryFaults().hiddenEntries.insert(entryName);
    return true;
}

void clearLibraryFaults() {
    std::lock_guard guard(libraryFaults().lock);
    libraryFaults().failingLibraries.clear();
    libraryFaults().hiddenEntries.clear();
}

GuardedBuffer::GuardedBuffer(std::size_t size) : size_(size) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t dataPages = (size + page - 1) / page;
    mappingSize_ = (dataPages + 1) * page;
    void* mapping =
        ::mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    auto* bytes = static_cast<unsigned char*>(mapping);
    if (::mprotect(bytes + dataPages * page, page, PROT_NONE) != 0) {
        ::munmap(mapping, mappingSize_);
        return;
    }
    mapping_ = mapping;
    data_ = bytes + dataPages * page - size;
}

GuardedBuffer::~GuardedBuffer() {
    if (mapping_ != nullptr)
        ::munmap(mapping_, mappingSize_);
}

} // namespace vx::os::testing

namespace vx::os::linux_backend {

bool libraryLoadFails(const std::string& fileName) {
    auto& faults = testing::libraryFaults();
    std::lock_guard guard(faults.lock);
    return faults.failingLibraries.count(fileName) != 0;
}

bool libraryEntryHidden(const std::string& entryName) {
    auto& faults = testing::libraryFaults();
    std::lock_guard guard(faults.lock);
    return faults.hiddenEntries.count(entryName) != 0;
}

} // namespace vx::os::linux_backend
