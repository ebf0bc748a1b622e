#pragma once
// One physical video connector of an adapter: what monitor is on it, which modes the connector
// and the adapter can carry, the monitor's EDID and timings, the modes requested for and applied
// to it, and DDC/CI. State changes are raised as OutputStateChangedEvent on the output itself.

#include "core/device/protocol/IDdcCiDisplayDevice.h"
#include "core/device/protocol/OutputManagementProtocol.h"
#include "core/monitor/edid/Edid.h"
#include "core/monitor/timing/VideoTiming.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstdint>

namespace vx::nazo::vx3::device {

// Connector kinds as the adapter reports them.
namespace ConnectorKind {
constexpr std::uint32_t Unknown = 0;
constexpr std::uint32_t DirectlyAttached = 1;
constexpr std::uint32_t Vga = 2;
constexpr std::uint32_t DviD = 3;
constexpr std::uint32_t Hdmi = 4;
constexpr std::uint32_t DisplayPortExternal = 5;
constexpr std::uint32_t DisplayPortEmbedded = 6;
constexpr std::uint32_t DviI = 7;
} // namespace ConnectorKind

// Monitor presence as the adapter reports it.
namespace MonitorPresence {
constexpr std::uint32_t NoMonitor = 0;
constexpr std::uint32_t Unknown = 1;
constexpr std::uint32_t ProbablyPresent = 2;
constexpr std::uint32_t Present = 3;
} // namespace MonitorPresence

// Kinds of OutputStateChangedEvent beyond the protocol's plug change (0).
namespace OutputStateKind {
constexpr std::int32_t PlugChanged = 0;
constexpr std::int32_t ModeRequested = 1;
} // namespace OutputStateKind

// What an output offers: the monitor's timings as the rules leave them, and the timings the
// rules add.
struct OutputTimings {
    sys::VideoTimings timings;
    sys::VideoTimings extraTimings;
};

// A timing's pixel clock in Hz, in 64 bits so that no kHz value overflows.
inline std::uint64_t pixelClockHz(const sys::VideoTiming& timing) {
    return static_cast<std::uint64_t>(timing.pixelClock) * 1000u;
}

class Output : public sys::EventTemplate<OutputStateChangedEvent>::Source,
               public IDdcCiDisplayDevice {
public:
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual bool isActive() = 0;
    virtual std::uint8_t priority() = 0;
    virtual std::uint32_t id() const = 0;
    virtual bool readEdid(sys::Edid& edid) = 0;
    virtual OutputTimings getVideoTimings() = 0;
    virtual std::uint32_t outputType() = 0;
    virtual std::uint8_t statusFlag() = 0;
    // Hz.
    virtual std::uint32_t highestPixelClock() = 0;
    virtual bool isModeSupported(const sys::VideoMode& mode) = 0;
    virtual bool isModeWithinLimits(const sys::VideoMode& mode) = 0;
    virtual bool needsExtendedClock(const sys::VideoMode& mode) = 0;
    // 255 takes the head away.
    virtual bool assignHead(std::uint8_t head) = 0;
    virtual bool isMonitorPresent() = 0;
    virtual bool isPresenceUnknown() = 0;
    virtual bool supportsExtendedClock() = 0;
    virtual bool setOutputConfiguration(std::uint32_t value) = 0;
    virtual void setRestricted(bool restricted) = 0;
    virtual bool isRestricted() const = 0;
    virtual void setAppliedMode(const sys::VideoMode& mode) = 0;
    virtual sys::VideoMode getAppliedMode() const = 0;
    // Raises OutputStateChangedEvent kind 1 on the caller's thread.
    virtual void setRequestedMode(const sys::VideoMode& mode) = 0;
    virtual sys::VideoMode getRequestedMode() const = 0;
};

} // namespace vx::nazo::vx3::device
