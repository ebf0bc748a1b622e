/*
 * Stands in for a real head control so that callers need no null check. Questions answer false or
 * a default-constructed value, and commands return without effect.
 */
#pragma once
// What a head's control talks to while it has no device: no monitor, no modes, every request
// refused. Immutable; any thread.

#include "core/device/topology/Head.h"

namespace vx::nazo::vx3::device {

class NullHeadControl : public HeadControl {
public:
    bool isMonitorConnected() override { return false; }
    // The caller's EDID object is left untouched, so its content means nothing after false.
    bool readEdid(sys::Edid&) override { return false; }
    OutputTimings getVideoTimings() override { return {}; }
    OutputStatus getOutputStatus() override { return {}; }
    sys::VideoMode getCurrentMode() override { return {}; }
    bool isModeSupported(const sys::VideoMode&) override { return false; }
    bool isModeWithinLimits(const sys::VideoMode&) override { return false; }
    bool setBlanking(bool) override { return false; }
    bool setPowerSaving(std::uint8_t) override { return false; }
    // Returns nothing, so the caller gets no sign that the mode was dropped.
    void setMode(const sys::VideoMode&) override {}
    bool setOutputConfiguration(std::uint32_t) override { return false; }
    bool isOutputRestricted() override { return false; }
    sys::VideoMode getOutputMode() override { return {}; }
    void setLayout(const PageLayoutParameters&) override {}
    void resetMode() override {}
    // The buffer is not written, whatever its capacity.
    bool read(std::uint8_t*, std::size_t) override { return false; }
    bool write(const std::uint8_t*, std::size_t) override { return false; }
};

} // namespace vx::nazo::vx3::device
