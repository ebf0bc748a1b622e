#pragma once
// The one head of the null device: a connected 1920 x 1080 monitor that takes every mode, over
// the writer it is given. Immutable; any thread.

#include "core/device/topology/Head.h"

namespace vx::nazo::vx3::device {

class NullHead : public Head {
public:
    // The writer is not owned and must outlive the head.
    explicit NullHead(transport::Writer& writer);

    bool isMonitorConnected() override { return true; }
    bool readEdid(sys::Edid&) override { return false; }
    OutputTimings getVideoTimings() override { return {}; }
    OutputStatus getOutputStatus() override { return {}; }
    sys::VideoMode getCurrentMode() override { return currentMode_; }
    bool isModeSupported(const sys::VideoMode&) override { return true; }
    bool isModeWithinLimits(const sys::VideoMode&) override { return true; }
    bool setBlanking(bool) override { return false; }
    bool setPowerSaving(std::uint8_t) override { return false; }
    void setMode(const sys::VideoMode&) override {}
    bool setOutputConfiguration(std::uint32_t) override { return false; }
    bool isOutputRestricted() override { return false; }
    sys::VideoMode getOutputMode() override { return {}; }
    void setLayout(const PageLayoutParameters&) override {}
    void resetMode() override {}

    std::uint32_t id() const override { return 0; }
    void attachOutput(Output*) override {}
    PageLayoutParameters layout() override { return layout_; }
    std::uint32_t outputMaxPixelClock() override { return 0; }
    transport::Writer& streamWriter() override { return writer_; }

    bool read(std::uint8_t*, std::size_t) override { return false; }
    bool write(const std::uint8_t*, std::size_t) override { return false; }

private:
    transport::Writer& writer_;
    const PageLayoutParameters layout_;
    const sys::VideoMode currentMode_;
};

} // namespace vx::nazo::vx3::device
