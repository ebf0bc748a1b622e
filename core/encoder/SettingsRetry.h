#pragma once
// When a settings key cannot be watched (it is absent, or the registry fails), the settings'
// readers try it again after a pause instead of at every call: they are asked before every tile
// group or frame, and one registry read costs more than coding a group.

#include "core/sys/logger/Logged.h"
#include "core/sys/settings/PersistWatch.h"

#include <chrono>
#include <string>

namespace vx::nazo::vx3::encoder {

class SettingsRetry {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Pause{1000};

    // Due always until a read fails, then once the pause after the failure has passed.
    bool due(Clock::time_point now = Clock::now()) const { return now >= next_; }
    void failed(Clock::time_point now = Clock::now()) { next_ = now + Pause; }
    void succeeded() { next_ = {}; }

    // Whether the group should be read now: its armed watch saw a change (it signals one per
    // arming), or, unwatched, the read is due.
    bool readDue(sys::PersistWatch& watch) { return watch.isOpen() ? watch.wait(0) : due(); }
    // A read of what failed: it is read again after the pause, and the failure is reported as an
    // error once per run of failures, not once per read (at debug level after the first).
    void readFailed(const sys::Logger::Logged& log, const std::string& what, const char* reason);
    // A read of what succeeded: the run of failures ends, and the group's watch is armed. A group
    // nobody has written yet reads as its defaults and cannot be watched until it exists: it is
    // read again after the pause, with a debug line, since nothing is wrong.
    void readSucceeded(sys::PersistWatch& watch, const sys::Logger::Logged& log,
                       const std::string& what);

private:
    Clock::time_point next_{};
    bool failing_ = false;
};

} // namespace vx::nazo::vx3::encoder
