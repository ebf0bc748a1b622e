/*
 * Answers output queries with fixed values and drops commands, so that code driving outputs can
 * run with no connector behind it. No state is kept: whatever is set or assigned, the getters go
 * on giving the same answers.
 */
#pragma once
// The one output of the null device: a VGA connector with a present monitor, 165 MHz, that
// accepts every mode and ignores every command. Immutable; any thread.

#include "core/device/topology/Output.h"

namespace vx::nazo::vx3::device {

class NullOutput : public Output {
public:
    void activate() override {}
    void deactivate() override {}
    bool isActive() override { return true; }
    std::uint8_t priority() override { return 255; }
    std::uint32_t id() const override { return 0; }
    // Returns false without touching the caller's Edid, although isMonitorPresent() is true:
    // callers meet a monitor whose EDID cannot be read.
    bool readEdid(sys::Edid&) override { return false; }
    OutputTimings getVideoTimings() override { return {}; }
    std::uint32_t outputType() override { return ConnectorKind::Vga; }
    std::uint8_t statusFlag() override { return 0; }
    std::uint32_t highestPixelClock() override { return 165'000'000; }
    // The mode is not compared with highestPixelClock(), so one that needs 330 MHz is accepted
    // too.
    bool isModeSupported(const sys::VideoMode&) override { return true; }
    bool isModeWithinLimits(const sys::VideoMode&) override { return true; }
    bool needsExtendedClock(const sys::VideoMode&) override { return false; }
    bool assignHead(std::uint8_t) override { return false; }
    bool isMonitorPresent() override { return true; }
    bool isPresenceUnknown() override { return false; }
    bool supportsExtendedClock() override { return true; }
    bool setOutputConfiguration(std::uint32_t) override { return false; }
    void setRestricted(bool) override {}
    bool isRestricted() const override { return false; }
    // The mode is dropped; getAppliedMode() still returns a default-constructed one.
    void setAppliedMode(const sys::VideoMode&) override {}
    sys::VideoMode getAppliedMode() const override { return {}; }
    void setRequestedMode(const sys::VideoMode&) override {}
    sys::VideoMode getRequestedMode() const override { return {}; }
    // The buffer stays as it was, so only the false result tells the caller that it holds no data.
    bool read(std::uint8_t*, std::size_t) override { return false; }
    bool write(const std::uint8_t*, std::size_t) override { return false; }
};

} // namespace vx::nazo::vx3::device
