#pragma once
// What the encoder's usage probes read of the machine and the current process. Times are in
// 100-nanosecond units, as Windows counts them.

#include <chrono>
#include <cstdint>

namespace vx::os {

// The number of processors the system reports (GetSystemInfo); at least 1.
std::uint32_t processorCount();

// The wall clock: 100-nanosecond units since 1 January 1601 (GetSystemTimeAsFileTime).
std::uint64_t systemTimeAsFileTime();

struct ProcessTimes {
    std::uint64_t kernel = 0;
    std::uint64_t user = 0;

    std::uint64_t total() const { return kernel + user; }
};

// The processor time spent between two readings of the same process or thread.
inline std::chrono::nanoseconds processorTimeBetween(const ProcessTimes& before,
                                                     const ProcessTimes& after) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(after.total() - before.total()) *
                                    100);
}

// The processor time the current process has spent so far; zero when it cannot be read.
ProcessTimes currentProcessTimes();
// The same for the calling thread (GetThreadTimes).
ProcessTimes currentThreadTimes();

// The current process's working-set size in bytes; 0 when it cannot be read.
std::uint64_t currentWorkingSetBytes();

} // namespace vx::os
