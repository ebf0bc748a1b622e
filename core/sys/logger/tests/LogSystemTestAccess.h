#pragma once
// What the logger's tests read of the log system's settings, which the product does not offer.

#include "core/sys/logger/LogSystem.h"

namespace vx::sys::Logger {

struct LogSystemTestAccess {
    static const std::string& applicationName(const LogSystem& object) {
        return object.applicationName_;
    }
    static int defaultVerbosity(const LogSystem& object) { return object.defaultVerbosity_; }
    static const std::string& mainLogPath(const LogSystem& object) { return object.mainLogPath_; }
    static int mainFileVerbosity(const LogSystem& object) { return object.mainFileVerbosity_; }
    static std::uint64_t mainFileMaximumSize(const LogSystem& object) {
        return object.mainFileMaximumSize_;
    }
};

} // namespace vx::sys::Logger
