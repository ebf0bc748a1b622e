#pragma once
// The base of every long-lived class: gives the object its identity and ties it to a module of
// the process-wide log system.
//
//     VX_LOG(Logger::Info) << "opened " << name;
//
// tests the level first (one relaxed load and a comparison) and builds the line only when it
// passes; the line is written when the statement ends. Any thread may log.

#include "core/sys/logger/Levels.h"
#include "core/sys/logger/Module.h"
#include "core/sys/object/Identity.h"

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>

namespace vx::sys::Logger {

class Logged : public virtual Identity {
public:
    // The module is the one called `name` exactly; the identity shows the name sanitised. With a
    // log file name the module's lines go to that file in the log directory (+ ".log") instead
    // of its configured outputs, unless an earlier object of the module set one up already.
    explicit Logged(const std::string& name, const std::string& context = {},
                    const std::string& logFileName = {}, std::uint64_t maxFileSize = 1048576,
                    std::uint8_t maxFileCount = 0);
    // For classes whose identity a more derived class has named already.
    Logged();
    Logged(const Logged&) = default;
    Logged& operator=(const Logged&) = default;
    ~Logged() override;

    bool isLogging(int level) const {
        return module_->verbosity.load(std::memory_order_relaxed) >= level;
    }

    // Emits a finished line without testing the level (the outputs filter it).
    void write(int level, const char* file, int line, const std::string& text) const;

    Module& logModule() const { return *module_; }

private:
    Module* module_;
};

// One statement being composed; written to its owner when it is destroyed.
class LogLine {
public:
    LogLine(const Logged& owner, int level, const char* file, int line)
        : owner_(owner), level_(level), file_(file), line_(line) {}
    ~LogLine() { owner_.write(level_, file_, line_, stream_.str()); }
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    std::ostream& stream() { return stream_; }

private:
    std::ostringstream stream_;
    const Logged& owner_;
    int level_;
    const char* file_;
    int line_;
};

// Lets the statement macros be one expression, safe inside an unbraced if/else.
struct LogLineVoidify {
    void operator&(std::ostream&) const {}
};

} // namespace vx::sys::Logger

// The owner and level expressions are evaluated twice; keep them free of side effects.
#define VX_LOG_AT(owner, level)                                                                    \
    !(owner).isLogging(level)                                                                      \
        ? (void)0                                                                                  \
        : ::vx::sys::Logger::LogLineVoidify() &                                                    \
              ::vx::sys::Logger::LogLine((owner), (level), __FILE__, __LINE__).stream()

#define VX_LOG(level) VX_LOG_AT(*this, level)
