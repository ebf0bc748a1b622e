#include "setup/app/run/MUPLogger.h"

#include "core/sys/logger/Levels.h"
#include "core/sys/text/StringUtils.h"

#include <cinttypes>
#include <cstdio>

namespace vx::app::setupInstall {

namespace {

// The level names padded to the width of the longest one, so that messages line up.
const char* mupLevelName(int level) {
    static const char* const names[] = {"ALWAYS ", "FATAL  ", "ERROR  ", "WARN   ",
                                        "INFO   ", "DEBUG  ", "VERBOSE"};
    if (level < 0 || level > 6)
        return "       ";
    return names[level];
}

} // namespace

MUPLogger::MUPLogger(const sys::TickSource& ticks)
    : Logged("MUPLogger"), clock_(ticks), start_(clock_.now()) {}

MUPLogger::~MUPLogger() {
    log(sys::Logger::Info, std::string("Stop Vextrel Setup"));
}

void MUPLogger::start(const std::string& path) {
    // The C library's streams open files with sharing for reading and writing, so that other
    // processes may follow the log while the installer runs.
    if (!path.empty())
        file_.open(path, std::ios::out | std::ios::app);
    if (!file_.is_open())
        VX_LOG(sys::Logger::Info) << "no update log file" << (path.empty() ? "" : ": ") << path;
    log(sys::Logger::Info, std::string("Start Vextrel Setup"));
}

void MUPLogger::log(int level, const std::string& message) {
    if (file_.is_open()) {
        // Write errors are not the run's concern: the process log still gets the line.
        file_ << '[' << elapsedText() << "] " << mupLevelName(level) << '\t' << message
              << std::endl;
    }
    VX_LOG(level) << message;
}

void MUPLogger::log(int level, const std::wstring& message) {
    log(level, sys::toNarrow(message));
}

void MUPLogger::logVersion(int level, const std::string& text, const sys::PackedVersion& version) {
    log(level, std::string(text).append(": ").append(versionText(version)));
}

std::string MUPLogger::elapsedText() const {
    // Kept in 64 bits: a 32-bit count would turn negative after 24 days.
    const std::int64_t elapsed = clock_.ticksToMilliseconds(clock_.now() - start_);
    const std::int64_t milliseconds = elapsed < 0 ? 0 : elapsed;
    char text[48];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64,
                  milliseconds / 3600000, milliseconds / 60000 % 60, milliseconds / 1000 % 60,
                  milliseconds % 1000);
    return text;
}

std::string MUPLogger::versionText(const sys::PackedVersion& version) {
    return std::to_string(version.major()) + "." + std::to_string(version.minor()) + "." +
           std::to_string(version.build()) + "." + std::to_string(version.revision());
}

} // namespace vx::app::setupInstall
