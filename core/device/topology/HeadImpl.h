#pragma once
// A head of an adapter over its management protocol and its stream writer. The head's lock
// guards the attached output and every call to it, from the head's control and from the device
// while it applies an assignment; protocol requests run outside it. The current mode has a lock
// of its own, held only to copy or replace it, since the device window reads it from its thread.

#include "core/device/protocol/HeadManagementProtocol.h"
#include "core/device/topology/Head.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/transport/Transport.h"

#include <memory>

namespace vx::nazo::vx3::device {

class HeadImpl : public Head, public sys::Logger::Logged {
public:
    // Opens the head's out stream on the transport. "Unknown head id" for a head above 7; a
    // missing protocol is std::invalid_argument.
    HeadImpl(transport::Transport& transport, std::unique_ptr<HeadManagementProtocol> protocol,
             std::uint32_t id);
    ~HeadImpl() override;

    bool isMonitorConnected() override;
    bool readEdid(sys::Edid& edid) override;
    OutputTimings getVideoTimings() override;
    OutputStatus getOutputStatus() override;
    sys::VideoMode getCurrentMode() override;
    bool isModeSupported(const sys::VideoMode& mode) override;
    bool isModeWithinLimits(const sys::VideoMode& mode) override;
    bool setBlanking(bool blank) override;
    bool setPowerSaving(std::uint8_t level) override;
    void setMode(const sys::VideoMode& mode) override;
    bool setOutputConfiguration(std::uint32_t value) override;
    bool isOutputRestricted() override;
    sys::VideoMode getOutputMode() override;
    void setLayout(const PageLayoutParameters& layout) override;
    void resetMode() override;

    std::uint32_t id() const override { return id_; }
    void attachOutput(Output* output) override;
    PageLayoutParameters layout() override;
    std::uint32_t outputMaxPixelClock() override;
    transport::Writer& streamWriter() override { return *streamWriter_; }

    bool read(std::uint8_t* buffer, std::size_t capacity) override;
    bool write(const std::uint8_t* data, std::size_t length) override;

private:
    void replaceCurrentMode(const sys::VideoMode& mode);

    std::unique_ptr<HeadManagementProtocol> protocol_;
    std::uint32_t id_;
    sys::CriticalSection lock_;
    Output* output_ = nullptr;
    std::unique_ptr<transport::Writer> streamWriter_;
    sys::CriticalSection modeLock_;
    sys::VideoMode currentMode_;
};

} // namespace vx::nazo::vx3::device
