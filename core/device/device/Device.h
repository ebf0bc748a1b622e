#pragma once
// One adapter of the current generations as the device manager and the heads' controls see it:
// its heads, the encoding pipeline of each head, its output assignment, selective suspend and
// firmware trace; and the monitor, button and state events it raises. Devices are owned through
// shared pointers. The interface has no lock; each implementation states its own.

#include "core/device/device/encoding/HeadEncoderSetup.h"
#include "core/device/topology/Head.h"
#include "core/device/topology/OutputAssignment.h"
#include "core/manager/nazo/NazoId.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/object/WeakIdentity.h"
#include "core/sys/text/HexText.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vx::sys::option {
class MultiOption;
}

namespace vx::nazo::vx3::device {

namespace MonitorChangedKind {
// value 0: the head's output became active; 1: it became inactive.
constexpr std::int32_t AttachedOrDetached = 0;
constexpr std::int32_t MonitorChanged = 1;
constexpr std::int32_t PixelClockChanged = 3;
// The head's layout changed; the event carries the layout and the reset flag.
constexpr std::int32_t LayoutChanged = 4;
} // namespace MonitorChangedKind

struct MonitorChangedEvent {
    std::int32_t kind = 0;
    NazoId id;
    std::int32_t value = 0;
    // Kind 4 only; default in the other kinds.
    PageLayoutParameters layout{0, 0, 0, 0};
    // Kind 4: set the head's mode again after the layout change.
    bool reset = false;
};

struct MonitorButtonEvent {
    NazoId id;
    std::int32_t value = 0;
};

namespace DeviceStateKind {
constexpr std::int32_t OutputPlugChanged = 0;
constexpr std::int32_t TransportError = 1;
constexpr std::int32_t FirmwareTrace = 2;
constexpr std::int32_t OutputModeRequested = 3;
} // namespace DeviceStateKind

struct DeviceStateChangedEvent {
    std::string name;
    std::int32_t kind = 0;
};

class Device : public sys::EventTemplate<MonitorChangedEvent>::Source,
               public sys::EventTemplate<MonitorButtonEvent>::Source,
               public sys::EventTemplate<DeviceStateChangedEvent>::Source,
               public std::enable_shared_from_this<Device> {
public:
    Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device() override = default;

    // The index must be below headCount; the head is owned by the device.
    virtual Head& head(std::uint8_t index) = 0;
    // The group may be null: the pipeline then uses its defaults.
    virtual std::unique_ptr<HeadEncoderSetup>
    createHeadEncoderSetup(std::uint8_t index, const sys::option::MultiOption* encoderGroup) = 0;
    virtual std::uint8_t headCount() const = 0;
    virtual void reapplyOutputAssignment() = 0;
    virtual void applyOutputAssignment(std::unique_ptr<OutputAssignment> assignment,
                                       std::unique_ptr<std::vector<std::int32_t>> headValues) = 0;
    virtual std::unique_ptr<OutputAssignment> outputAssignment() const = 0;
    virtual void resetStreamEndpoints() = 0;
    // True for the Pexa family and the null device.
    virtual bool familyFlag() const = 0;
    virtual bool setEcoMode(bool on) = 0;
    virtual bool setSuspendCondition(bool condition) = 0;
    virtual bool setSuspendBlocked(bool blocked) = 0;
    virtual bool cyclePanelPower() = 0;
    // The highest pixel clock last read from each head's output; null when there is none.
    virtual std::unique_ptr<std::vector<std::int32_t>> headValues() const = 0;
    virtual void processFirmwareTrace() = 0;
    virtual bool querySuspendedDevice() = 0;
    virtual bool isSuspended() const = 0;
    virtual void trySelectiveSuspend() = 0;
    virtual std::string name() const = 0;
    virtual void announceMonitors() = 0;
    virtual sys::VersionTriple firmwareVersion() const = 0;

    // The arrival of the bus device that the device's transport was opened on; empty when the
    // device is on no bus (a network or file transport, the null device). Given by the factory
    // that builds the device, before anyone else holds it; fixed from then on, so read without a
    // lock.
    const sys::WeakIdentity& arrival() const { return arrival_; }
    void setArrival(sys::WeakIdentity arrival) { arrival_ = std::move(arrival); }

private:
    sys::WeakIdentity arrival_;
};

} // namespace vx::nazo::vx3::device
