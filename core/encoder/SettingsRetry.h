#pragma once
// When a settings key cannot be watched (it is absent, or the registry fails), the settings'
// readers try it again after a pause instead of at every call: they are asked before every tile
// group or frame, and one registry read costs more than coding a group.

#include "core/sys/logger/Logged.h"
#include "core/sys/settings/PersistWatch.h"

#include <chrono>

namespace vx::nazo::vx3::encoder {

class SettingsRetry {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Pause{1000};

    // Due always until a read fails, then once the pause after the failure has passed.
    bool due(Clock::time_point now = Clock::now()) const { return now >= next_; }
    void failed(Clock::time_point now = Clock::now()) { next_ = now + Pause; }
    void succeeded() { next_ = {}; }
    // Arms the watch of a group that was just read. A group nobody has written yet reads as
    // its defaults and cannot be watched until it exists: it is read again after the pause,
    // with a debug line naming what, since nothing is wrong.
    void watch(sys::PersistWatch& watch, const sys::Logger::Logged& log, const char* what);

private:
    Clock::time_point next_{};
};

} // namespace vx::nazo::vx3::encoder
