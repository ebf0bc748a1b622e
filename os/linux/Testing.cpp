/*
 * Lets tests steer and inspect the Linux backend. Most functions forward to a switch or a record
 * that the backend keeps. The others ask the kernel directly: about child processes, the calling
 * thread's capabilities, and memory that ends at an inaccessible page.
 */
#include "os/Testing.h"

#include "os/linux/CommandLine.h"
#include "os/linux/LibraryFaults.h"
#include "os/linux/MessageBoxModel.h"
#include "os/linux/SharedMemoryNames.h"
#include "os/linux/SuspendedThreads.h"

#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vx::os::testing {

std::string unsupportedReason() {
    return {};
}

std::vector<std::wstring> startedCommandLines() {
    return linux_backend::recordedCommandLines();
}

std::string debugOutputUncapturedReason() {
    return {};
}

bool failLibraryLoad(const std::string& fileName) {
    linux_backend::failLibraryLoad(fileName);
    return true;
}

bool hideLibraryEntry(const std::string& entryName) {
    linux_backend::hideLibraryEntry(entryName);
    return true;
}

bool failExecutablePath(bool fail) {
    linux_backend::failExecutablePath(fail);
    return true;
}

void clearLibraryFaults() {
    linux_backend::clearLibraryFaults();
}

bool setMessageBoxAnswer(int answer, std::uint32_t error) {
    linux_backend::setMessageBoxAnswer(answer, error);
    return true;
}

std::vector<MessageBoxRecord> shownMessageBoxes() {
    std::vector<MessageBoxRecord> records;
    for (const auto& box : linux_backend::shownMessageBoxes())
        records.push_back({box.text, box.caption, box.style});
    return records;
}

void clearMessageBoxes() {
    linux_backend::clearMessageBoxes();
}

bool setSharedMemoryNamePrefix(const std::string& prefix) {
    linux_backend::setSharedMemoryNamePrefix(prefix);
    return true;
}

bool hasChildProcesses() {
    siginfo_t info{};
    // WNOHANG makes running children answer 0 at once and WNOWAIT leaves an ended one for its
    // owner to reap; without any child the call fails with ECHILD.
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

std::size_t suspendedThreadCount() {
    return linux_backend::suspendedThreadCount();
}

// Acts on the calling thread, so it has to run on the thread whose priority is tested.
bool denyThreadPriorityRaise() {
    // A nice limit lets any thread go back up without the capability.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur != 0)
        return false;
    // Capabilities belong to the thread: the capability calls act on the calling thread only.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // Only the effective bit is cleared; the other sets go back as capget read them.
    data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Places the buffer so that its end meets an inaccessible page and the first access past it
// faults. With 4096-byte pages and a size of 5000, two data pages and the guard page make 12288
// bytes, and data_ starts at 8192 - 5000 = 3192. The start is therefore aligned only as far as the
// size allows.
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
