#pragma once
// Tells whether an output can carry a mode that needs the SDM depth set, the one with the
// higher pixel-clock limit. Immutable; any thread.

#include "core/device/topology/Output.h"
#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::device {

class SDMOutputFinder : public sys::Logger::Logged {
public:
    // Both limits in Hz: the standard set's highest clock and the SDM set's.
    SDMOutputFinder(std::uint32_t standardLimit, std::uint32_t sdmLimit);

    bool isSdmMode(Output& output, const sys::VideoTiming& timing) const;
    // Some timing the output offers is an SDM mode.
    bool isSdmOutput(Output& output) const;
    bool isRequestedModeSdm(Output& output) const;

    std::uint32_t standardLimit() const { return standardLimit_; }
    std::uint32_t sdmLimit() const { return sdmLimit_; }

private:
    bool canCarrySdm(Output& output) const;
    bool clockIsSdm(Output& output, const sys::VideoTiming& timing) const;

    std::uint32_t standardLimit_;
    std::uint32_t sdmLimit_;
};

} // namespace vx::nazo::vx3::device
