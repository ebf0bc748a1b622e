#pragma once
// The plain-text log that deployment tools ask for with "-mupLogFile": each line carries the time
// since the installer started, a level name and the message, and also goes to the process log.
// The file is opened for appending, so that several runs can share it; each run is framed by a
// start and a stop line. Used from the main thread only.

#include "core/sys/logger/Logged.h"
#include "core/sys/time/StopWatchClock.h"
#include "setup/support/win32/PackedVersion.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace vx::app::setupInstall {

class MUPLogger : public sys::Logger::Logged {
public:
    // Starts the stopwatch; no file is open yet.
    explicit MUPLogger(const sys::TickSource& ticks = sys::platformTickSource());
    // Writes the stop line, then closes the file.
    ~MUPLogger() override;
    MUPLogger(const MUPLogger&) = delete;
    MUPLogger& operator=(const MUPLogger&) = delete;

    // Opens the file for appending and writes the start line. A file that cannot be opened (an
    // empty path included) is no error: lines then reach only the process log.
    void start(const std::string& path);

    void log(int level, const std::string& message);
    // Wide messages lose their non-ASCII characters to "?".
    void log(int level, const std::wstring& message);
    void logVersion(int level, const std::string& text, const sys::PackedVersion& version);

    // Hours (not wrapped at a day, at least two digits), minutes, seconds and milliseconds since
    // construction: "00:00:00.015".
    std::string elapsedText() const;
    static std::string versionText(const sys::PackedVersion& version);

private:
    sys::StopWatchClock clock_;
    std::int64_t start_;
    std::ofstream file_;
};

} // namespace vx::app::setupInstall
