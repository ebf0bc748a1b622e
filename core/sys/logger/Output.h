#pragma once
// Where log lines go. Every write and queue runs under the process-wide log lock; outputs never
// throw into the logging caller (apart from running out of memory).

#include "core/sys/logger/LogRecord.h"

namespace vx::sys::Logger {

class Output {
public:
    virtual ~Output() = default;
    virtual void write(const LogRecord& record) = 0;
    // The log system's two steps of a write: queue takes the line's place among the output's
    // lines under the log lock, finishQueued, called after the lock is left, delivers what was
    // queued. An output that delivers at once does it all in queue.
    virtual void queue(const LogRecord& record) { write(record); }
    virtual void finishQueued() {}
};

} // namespace vx::sys::Logger
