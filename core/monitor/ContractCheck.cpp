/*
 * Counts and logs failed checks. One process-wide atomic counter is raised before the error is
 * logged, and it can be read from another thread at the same time.
 */
#include "core/monitor/ContractCheck.h"

#include "core/sys/logger/Logged.h"

#include <atomic>

namespace vx::sys::monitor {
namespace {

std::atomic<std::uint64_t> failedChecks{0};

const Logger::Logged& checkLog() {
    // Built on first use, so a check that fails during static initialisation still finds its
    // logger.
    static const Logger::Logged log("MonitorCheck");
    return log;
}

} // namespace

void reportFailedCheck(const char* expression, const char* file, int line) {
    failedChecks.fetch_add(1, std::memory_order_relaxed);
    VX_LOG_AT(checkLog(), Logger::Error)
        << "Assertion failed: " << expression << " (" << file << ", line " << line << ")";
}

std::uint64_t failedCheckCount() {
    return failedChecks.load(std::memory_order_relaxed);
}

} // namespace vx::sys::monitor
