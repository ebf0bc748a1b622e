#include "os/ProcessBarrier.h"

#include <linux/membarrier.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vx::os {

namespace {

long membarrier(int command) {
    return ::syscall(SYS_membarrier, command, 0, 0);
}

// The kernel's expedited barrier for the process's own threads, registered once; where the kernel
// refuses it, a page whose protection is taken away and given back, since shooting down its
// translations interrupts every processor that runs a thread of the process.
class Barrier {
public:
    Barrier() : expedited_(membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0) {}

    void run() {
        if (expedited_ && membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
            return;
        std::lock_guard guard(lock_);
        const long size = ::sysconf(_SC_PAGESIZE);
        if (page_ == nullptr) {
            void* page = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (page == MAP_FAILED) {
                // Without a barrier the callers' wake-ups are lost: nothing safe is left to do.
                std::fputs("flushProcessWriteBuffers: no page to change\n", stderr);
                std::abort();
            }
            page_ = static_cast<volatile char*>(page);
        }
        // Written, so that the page is mapped and every processor may hold its translation.
        *page_ = 1;
        void* page = const_cast<char*>(page_);
        if (::mprotect(page, static_cast<std::size_t>(size), PROT_READ) != 0 ||
            ::mprotect(page, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE) != 0) {
            std::fputs("flushProcessWriteBuffers: the page's protection did not change\n", stderr);
            std::abort();
        }
    }

private:
    const bool expedited_;
    std::mutex lock_;
    volatile char* page_ = nullptr;
};

} // namespace

void flushProcessWriteBuffers() {
    static Barrier barrier;
    barrier.run();
}

} // namespace vx::os
