#pragma once
// The panel of an adapter built into a monitor: its 19 numbered properties, read and written
// through output 0's management protocol, and its buttons. Requests and every panel read or
// write run on the command queue's thread (the device manager's). Button events arrive on the
// management channel's delivery thread; they only queue the press and post its report, which
// carries the cached values, so a press costs the device manager's thread no panel request. The
// cache is read from the panel at construction, on an explicit values query and for the one
// property a successful write changed.

#include "core/device/protocol/ManagementProtocolIo.h"
#include "core/device/protocol/OutputManagementProtocol.h"
#include "core/manager/nazo/NazoId.h"
#include "core/sys/engines/ICommandQueue.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/properties/PropertiesEvents.h"
#include "core/sys/threads/CriticalSection.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vx::nazo::vx3::device {

namespace PanelPropertyRequest {
constexpr std::uint32_t SetProperty0 = 2;
constexpr std::uint32_t SetProperty2 = 3;
constexpr std::uint32_t SetProperty6 = 4;
constexpr std::uint32_t QuerySupported = 5;
constexpr std::uint32_t QueryValues = 6;
constexpr std::uint32_t QueryValuesWithButton = 7;
} // namespace PanelPropertyRequest

namespace PanelPropertyReport {
// Content: the 19 values, then the button code and state.
constexpr std::uint32_t Values = 2;
// Value: bit i set when property i answered.
constexpr std::uint32_t SupportedMask = 3;
} // namespace PanelPropertyReport

struct PanelButton {
    std::uint32_t code = 0;
    std::uint8_t state = 0;
    friend bool operator==(const PanelButton&, const PanelButton&) = default;
};

class Vx3PanelProperties : public sys::properties::PropertiesEvents, public sys::Logger::Logged {
public:
    static constexpr std::size_t PropertyCount = 19;
    static constexpr std::uint16_t ButtonEventId = 133;
    static constexpr std::uint32_t StandbyButton = 5;

    using StandbyCallback = std::function<void(const NazoId&)>;

    // Reads every property once (on the constructing thread) to learn which the panel has. The
    // channel, registrar and queue are not owned and outlive the object; the callback may be
    // empty and is called on the channel's delivery thread.
    Vx3PanelProperties(NazoId target, sys::properties::ThreadSafePropertiesRegistrar* registrar,
                       ManagementProtocolIo& io,
                       std::unique_ptr<OutputManagementProtocol> outputProtocol,
                       sys::ICommandQueueWriter* commandQueue, StandbyCallback standbyCallback);
    ~Vx3PanelProperties() override;
    Vx3PanelProperties(const Vx3PanelProperties&) = delete;
    Vx3PanelProperties& operator=(const Vx3PanelProperties&) = delete;

    void handleAdapterPropertyEvent(const sys::properties::AdapterPropertyEvent& request) override;

    std::uint32_t supportedMask() const { return supportedMask_; }

private:
    // Posted by the button handler through the base, so that a report still queued when the
    // panel goes is never delivered to it.
    static constexpr std::uint32_t ReportNextButton = 0x80000000u;

    void onButton(const Message& message);
    void setProperty(std::uint32_t property, std::int32_t value);
    void refreshValues();
    void reportValues(const PanelButton& button);

    sys::CriticalSection buttonLock_;
    std::unique_ptr<OutputManagementProtocol> outputProtocol_;
    std::deque<PanelButton> buttonQueue_;
    NazoId target_;
    std::string targetText_;
    std::array<std::int32_t, PropertyCount> values_{};
    StandbyCallback standbyCallback_;
    std::uint32_t supportedMask_ = 0;
    // Set before the subscription can deliver a press, never changed after.
    bool buttonsDelivered_ = false;
    // Last: unsubscribed first, before anything a delivery touches goes away.
    std::unique_ptr<ManagementProtocolIo::EventSubscriber> buttonSubscription_;
};

} // namespace vx::nazo::vx3::device
