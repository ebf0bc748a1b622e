#pragma once
// Where log lines go. Every write runs under the process-wide log lock; outputs have no locks
// of their own and never throw into the logging caller (apart from running out of memory).

#include "core/sys/logger/LogRecord.h"

namespace vx::sys::Logger {

class Output {
public:
    virtual ~Output() = default;
    virtual void write(const LogRecord& record) = 0;
};

} // namespace vx::sys::Logger
