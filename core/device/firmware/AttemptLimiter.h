#pragma once
// At most a number of update attempts per connection name within a fixed window that starts
// with the first attempt. Times are 64-bit milliseconds and the count stops at its ceiling, so
// neither wraps however long the process runs or however often an adapter returns.

#include <cstdint>
#include <map>
#include <string>

namespace vx::nazo::vx3::device {

class AttemptLimiter {
public:
    AttemptLimiter(std::uint32_t limit, std::int64_t windowMs)
        : limit_(limit), windowMs_(windowMs) {}

    // Counts an attempt at nowMs; false when it is one too many for the window.
    bool allow(const std::string& name, std::int64_t nowMs);
    void forget(const std::string& name) { records_.erase(name); }

    std::uint32_t limit() const { return limit_; }
    std::int64_t windowMs() const { return windowMs_; }

private:
    struct Record {
        std::int64_t windowStartMs = 0;
        std::uint32_t attempts = 0;
    };
    std::uint32_t limit_;
    std::int64_t windowMs_;
    std::map<std::string, Record> records_;
};

} // namespace vx::nazo::vx3::device
