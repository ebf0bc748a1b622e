/*
 * Keeps one counter per name and restarts it when a call finds that name's window expired.
 */
#include "core/device/firmware/AttemptLimiter.h"

namespace vx::nazo::vx3::device {

bool AttemptLimiter::allow(const std::string& name, std::int64_t nowMs) {
    const auto found = records_.find(name);
    if (found == records_.end() || nowMs - found->second.windowStartMs >= windowMs_) {
        records_[name] = {nowMs, 1};
        return true;
    }
    Record& record = found->second;
    // With a limit of 3, the fourth call raises attempts to 4 and is refused; later calls leave it
    // at 4.
    if (record.attempts <= limit_)
        ++record.attempts;
    return record.attempts <= limit_;
}

} // namespace vx::nazo::vx3::device
