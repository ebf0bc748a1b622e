/*
 * Reads processor count, system time, processor times and memory use from Windows. Times are in
 * units of 100 nanoseconds, and a failed query gives an empty or zero result without an error.
 */
#include "os/ProcessUsage.h"

#include <windows.h>

#include <psapi.h>

namespace vx::os {
namespace {

// Joins the two 32-bit halves; high 1 and low 5 give 4294967301. The cast must come before the
// shift, which would otherwise exceed the type's width.
std::uint64_t fromFileTime(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

std::uint32_t processorCount() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors < 1 ? 1u : info.dwNumberOfProcessors;
}

std::uint64_t systemTimeAsFileTime() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return fromFileTime(now);
}

ProcessTimes currentProcessTimes() {
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user))
        return {};
    return {fromFileTime(kernel), fromFileTime(user)};
}

ProcessTimes currentThreadTimes() {
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user))
        return {};
    return {fromFileTime(kernel), fromFileTime(user)};
}

std::uint64_t currentWorkingSetBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    // The size tells the system which version of the structure it is filling.
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(),
                              reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof(counters)))
        return 0;
    return counters.WorkingSetSize;
}

} // namespace vx::os
