#pragma once
// A receiver of finished log lines that a host may hand to the log system; the log system owns
// it. Each call carries one enciphered line, line break included.

#include <string>

namespace vx::sys::Logger {

class LineSink {
public:
    virtual void write(const std::string& line) = 0;
    virtual ~LineSink() = default;
};

} // namespace vx::sys::Logger
