#pragma once
// When a settings key cannot be watched (it is absent, or the registry fails), the settings'
// readers try it again after a pause instead of at every call: they are asked before every tile
// group or frame, and one registry read costs more than coding a group.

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

private:
    Clock::time_point next_{};
};

} // namespace vx::nazo::vx3::encoder
