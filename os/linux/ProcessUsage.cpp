#include "os/ProcessUsage.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace vx::os {
namespace {

// Seconds from 1601 to 1970.
constexpr std::uint64_t epochOffset100ns = 116444736000000000ULL;

std::uint64_t to100ns(const timeval& value) {
    return static_cast<std::uint64_t>(value.tv_sec) * 10000000ULL +
           static_cast<std::uint64_t>(value.tv_usec) * 10ULL;
}

} // namespace

std::uint32_t processorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1u : static_cast<std::uint32_t>(count);
}

std::uint64_t systemTimeAsFileTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return epochOffset100ns + static_cast<std::uint64_t>(now.tv_sec) * 10000000ULL +
           static_cast<std::uint64_t>(now.tv_nsec) / 100ULL;
}

ProcessTimes currentProcessTimes() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return {};
    return {to100ns(usage.ru_stime), to100ns(usage.ru_utime)};
}

ProcessTimes currentThreadTimes() {
    // The thread's own usage counts only the processor slices it has finished, so a stretch of
    // work shorter than a scheduler tick reads as none; callers sum such stretches. The thread's
    // clock includes the running slice, and the usage only splits it into kernel and user time.
    timespec clock{};
    rusage usage{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &clock) != 0 ||
        getrusage(RUSAGE_THREAD, &usage) != 0)
        return {};
    const std::uint64_t total = static_cast<std::uint64_t>(clock.tv_sec) * 10000000ULL +
                                static_cast<std::uint64_t>(clock.tv_nsec) / 100ULL;
    const std::uint64_t kernel = std::min(to100ns(usage.ru_stime), total);
    return {kernel, total - kernel};
}

std::uint64_t currentWorkingSetBytes() {
    // The resident set: the second number of statm, in pages.
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr)
        return 0;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const int read = std::fscanf(file, "%llu %llu", &size, &resident);
    std::fclose(file);
    if (read != 2)
        return 0;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

} // namespace vx::os
