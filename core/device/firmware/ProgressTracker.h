#pragma once
// Told of a download's progress after every block, and once with nothing remaining when it ends.

#include <cstdint>

namespace vx::nazo::vx3::libfirmwareupdater {

class ProgressTracker {
public:
    virtual ~ProgressTracker() = default;
    virtual void progress(std::uint64_t elapsedMs, std::uint64_t remainingMs) = 0;
};

} // namespace vx::nazo::vx3::libfirmwareupdater
