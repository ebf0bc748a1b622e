#pragma once
// An output answered from its management protocol and the adapter's configuration. The
// connector's configuration is read from the protocol at every call; the output's own state is
// the restriction flag and the two modes, each read and replaced whole under a small lock, so
// that a copy never sees a half-replaced mode.

#include "core/device/protocol/DeviceRecords.h"
#include "core/device/protocol/OutputManagementProtocol.h"
#include "core/device/topology/ModeFilters.h"
#include "core/device/topology/Output.h"
#include "core/monitor/modes/VideoTimingRuleExecutor.h"
#include "core/sys/threads/CriticalSection.h"

#include <atomic>
#include <memory>

namespace vx::nazo::vx3::device {

class OutputImpl : public Output, public sys::EventTemplate<OutputStateChangedEvent>::Handler {
public:
    // A missing protocol or filter is an assertion failure; such an output is refused with
    // std::invalid_argument, since every answer depends on both.
    OutputImpl(const DeviceConfig& config, std::unique_ptr<OutputManagementProtocol> protocol,
               std::uint32_t id, std::unique_ptr<DeviceDependentModeFilter> modeFilter);
    ~OutputImpl() override;

    void activate() override;
    void deactivate() override;
    bool isActive() override;
    std::uint8_t priority() override;
    std::uint32_t id() const override { return id_; }
    bool readEdid(sys::Edid& edid) override;
    OutputTimings getVideoTimings() override;
    std::uint32_t outputType() override;
    std::uint8_t statusFlag() override;
    std::uint32_t highestPixelClock() override;
    bool isModeSupported(const sys::VideoMode& mode) override;
    bool isModeWithinLimits(const sys::VideoMode& mode) override;
    bool needsExtendedClock(const sys::VideoMode& mode) override;
    bool assignHead(std::uint8_t head) override;
    bool isMonitorPresent() override;
    bool isPresenceUnknown() override;
    bool supportsExtendedClock() override;
    bool setOutputConfiguration(std::uint32_t value) override;
    void setRestricted(bool restricted) override { restricted_ = restricted; }
    bool isRestricted() const override { return restricted_; }
    void setAppliedMode(const sys::VideoMode& mode) override;
    sys::VideoMode getAppliedMode() const override;
    void setRequestedMode(const sys::VideoMode& mode) override;
    sys::VideoMode getRequestedMode() const override;

    bool read(std::uint8_t* buffer, std::size_t capacity) override;
    bool write(const std::uint8_t* data, std::size_t length) override;

    // Passes the protocol's events on unchanged.
    void handle(const sys::EventTemplate<OutputStateChangedEvent>::Source* source,
                const OutputStateChangedEvent& event) override;

private:
    DeviceConfig config_;
    std::unique_ptr<OutputManagementProtocol> protocol_;
    std::uint32_t id_;
    std::unique_ptr<sys::EventTemplate<OutputStateChangedEvent>::Listen> protocolListen_;
    std::atomic<bool> restricted_{false};
    mutable sys::CriticalSection modeLock_;
    sys::VideoMode appliedMode_;
    sys::VideoMode requestedMode_;
    std::unique_ptr<sys::VideoTimingRuleExecutor> ruleExecutor_;
    std::unique_ptr<DeviceDependentModeFilter> modeFilter_;
};

} // namespace vx::nazo::vx3::device
