#pragma once
// Where log lines go. Every write and queue runs under the process-wide log lock; outputs never
// throw into the logging caller (apart from running out of memory).

#include "core/sys/logger/LogRecord.h"

#include <cstdint>

namespace vx::sys::Logger {

class Output {
public:
    virtual ~Output() = default;
    virtual void write(const LogRecord& record) = 0;
    // The log system's three steps of a write. queue takes the line's place among the output's
    // lines under the log lock and returns a ticket for it. After the lock is left, the logging
    // thread calls completeQueued with the ticket of each of its outputs (the costly part of the
    // line, which must not throw), then finishQueued for each, which delivers the line. An
    // output that delivers at once does it all in queue.
    virtual std::uint64_t queue(const LogRecord& record) {
        write(record);
        return 0;
    }
    virtual void completeQueued(std::uint64_t) noexcept {}
    virtual void finishQueued(std::uint64_t) {}
};

} // namespace vx::sys::Logger
