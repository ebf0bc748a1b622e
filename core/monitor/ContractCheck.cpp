#include "core/monitor/ContractCheck.h"

#include <atomic>
#include <cstdio>

namespace vx::sys::monitor {
namespace {

std::atomic<std::uint64_t> failedChecks{0};

} // namespace

void reportFailedCheck(const char* expression, const char* file, int line) {
    failedChecks.fetch_add(1, std::memory_order_relaxed);
    std::fprintf(stderr, "Assertion failed: %s, %s line %d\n", expression, file, line);
}

std::uint64_t failedCheckCount() {
    return failedChecks.load(std::memory_order_relaxed);
}

} // namespace vx::sys::monitor
