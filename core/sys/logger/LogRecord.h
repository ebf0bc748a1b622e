#pragma once
// One log line as every output receives it. The texts are views into the caller's strings and
// live only for the duration of the write.

#include <cstdint>
#include <string_view>

namespace vx::sys::Logger {

struct LogRecord {
    // Milliseconds since the log system was created; 64 bits, so that a host running for months
    // does not see the time wrap.
    std::int64_t elapsed = 0;
    int level = 0;
    // The source file's name without folders, or a whole "@@" segment.
    std::string_view sourceFile;
    int sourceLine = 0;
    std::string_view module;
    std::string_view context;
    // "" for a thread without a name.
    std::string_view thread;
    std::string_view text;
};

} // namespace vx::sys::Logger
