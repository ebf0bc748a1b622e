/*
 * Mirrors a panel's numbered values in values_ and reports them together with button presses. The
 * constructor probes each property and builds supportedMask_, which later decides what is
 * refreshed and cached. Requests reach handleAdapterPropertyEvent, which writes, refreshes or just
 * reports. A press goes from onButton through buttonQueue_ and a posted ReportNextButton event
 * into the same handler. buttonLock_ guards the queue alone, since onButton leaves the cached
 * values untouched.
 */
#include "core/device/device/properties/Vx3PanelProperties.h"

namespace vx::nazo::vx3::device {

namespace panel_properties {
// Where an event message carries the button: the bytes that hold the counter in a request.
constexpr std::size_t ButtonCodeByte = 4;
constexpr std::size_t ButtonStateByte = 5;

// The panel property each write request changes.
std::optional<std::uint32_t> propertyOfSetRequest(std::uint32_t request) {
    // Requests 2, 3 and 4 stand for properties 0, 2 and 6, so the index cannot be computed from
    // the request. Anything else yields nullopt and is left to the handler's own switch.
    switch (request) {
    case PanelPropertyRequest::SetProperty0:
        return 0;
    case PanelPropertyRequest::SetProperty2:
        return 2;
    case PanelPropertyRequest::SetProperty6:
        return 6;
    default:
        return std::nullopt;
    }
}
} // namespace panel_properties

Vx3PanelProperties::Vx3PanelProperties(NazoId target,
                                       sys::properties::ThreadSafePropertiesRegistrar* registrar,
                                       ManagementProtocolIo& io,
                                       std::unique_ptr<OutputManagementProtocol> outputProtocol,
                                       sys::ICommandQueueWriter* commandQueue,
                                       StandbyCallback standbyCallback)
    : PropertiesEvents(registrar, commandQueue), Logged("Vx3PanelProperties", target.toString()),
      outputProtocol_(std::move(outputProtocol)), target_(std::move(target)),
      targetText_(target_.toString()), standbyCallback_(std::move(standbyCallback)) {
    if (!outputProtocol_)
        throw std::invalid_argument("a panel needs the protocol of its output");
    buttonsDelivered_ = requestsDelivered();
    if (!buttonsDelivered_)
        VX_LOG(sys::Logger::Info) << "panel buttons are not delivered: no registrar takes reports";
    // From here a press can arrive while the constructor is still running, so whatever onButton
    // uses must be set already: the callback, the target and its text, and buttonsDelivered_.
    buttonSubscription_ = std::make_unique<ManagementProtocolIo::EventSubscriber>(
        io, ButtonEventId, [this](const Message& message) { onButton(message); });
    // A result of 0 means the property answered. If just 0, 2 and 6 answer, the mask becomes 1 + 4
    // + 64 = 69, and the other entries of values_ stay 0.
    for (std::uint32_t property = 0; property < PropertyCount; ++property) {
        std::uint32_t value = 0;
        if (outputProtocol_->getPanelProperty(property, value) == 0) {
            values_[property] = static_cast<std::int32_t>(value);
            supportedMask_ |= 1u << property;
        }
    }
    VX_LOG(sys::Logger::Info) << "panel properties supported: mask " << supportedMask_;
    // Comes after the probing, so that requests find the mask and the cached values filled.
    registerWith();
}

Vx3PanelProperties::~Vx3PanelProperties() {
    // No button delivery may run into a half-destroyed panel: unsubscribe before anything else.
    buttonSubscription_.reset();
    unregisterFrom();
}

void Vx3PanelProperties::onButton(const Message& message) {
    // The state byte has the higher offset, 5, so a message needs at least 6 bytes for both reads
    // below.
    if (message.size() <= panel_properties::ButtonStateByte) {
        VX_LOG(sys::Logger::Warn) << "a button event of " << message.size()
                                  << " bytes is too short; ignored";
        return;
    }
    const PanelButton button{message[panel_properties::ButtonCodeByte],
                             message[panel_properties::ButtonStateByte]};
    // The standby button never enters the queue: state 1 calls the callback and other states are
    // dropped. It is tested before buttonsDelivered_, so standby works even when reports are not
    // delivered.
    if (button.code == StandbyButton) {
        if (standbyCallback_ && button.state == 1)
            standbyCallback_(target_);
        return;
    }
    if (!buttonsDelivered_)
        return;
    {
        // The press is queued before its event is posted, so it is there when the event is
        // handled. The lock is released before handle is called.
        sys::ScopedLock lock(buttonLock_);
        buttonQueue_.push_back(button);
    }
    sys::properties::AdapterPropertyEvent report;
    report.adapter = targetText_;
    report.property = ReportNextButton;
    handle(nullptr, report);
}

void Vx3PanelProperties::handleAdapterPropertyEvent(
    const sys::properties::AdapterPropertyEvent& request) {
    if (request.adapter != targetText_)
        return;
    if (const auto property = panel_properties::propertyOfSetRequest(request.property)) {
        setProperty(*property, request.value);
        return;
    }
    switch (request.property) {
    case PanelPropertyRequest::QuerySupported: {
        sys::properties::NazoPropertyEvent report;
        report.adapter = targetText_;
        report.property = PanelPropertyReport::SupportedMask;
        report.value = supportedMask_;
        notify(report);
        break;
    }
    case PanelPropertyRequest::QueryValues:
        refreshValues();
        reportValues(PanelButton{0, 0});
        break;
    case PanelPropertyRequest::QueryValuesWithButton:
        refreshValues();
        // Same refresh as for QueryValues, but with the fixed pair 255 and 1 in the button slots;
        // the queue is not consulted.
        reportValues(PanelButton{255, 1});
        break;
    case ReportNextButton: {
        PanelButton button;
        {
            // Takes one press per event, oldest first, so presses are reported in the order of
            // arrival. The lock covers just the copy and the removal, not the report. An empty
            // queue leaves the default button, code 0 and state 0.
            sys::ScopedLock lock(buttonLock_);
            if (!buttonQueue_.empty()) {
                button = buttonQueue_.front();
                buttonQueue_.pop_front();
            }
        }
        reportValues(button);
        break;
    }
    default:
        break;
    }
}

void Vx3PanelProperties::setProperty(std::uint32_t property, std::int32_t value) {
    // The protocol logs a refused write; no report follows it.
    if (!outputProtocol_->setPanelProperty(property, static_cast<std::uint32_t>(value)))
        return;
    std::uint32_t read = 0;
    // The value read back is cached; if that read fails, the written value stands in for it. A
    // property outside the mask keeps its cache entry.
    if ((supportedMask_ & (1u << property)) != 0)
        values_[property] = outputProtocol_->getPanelProperty(property, read) == 0
                                ? static_cast<std::int32_t>(read)
                                : value;
    reportValues(PanelButton{0, 0});
}

void Vx3PanelProperties::refreshValues() {
    for (std::uint32_t property = 0; property < PropertyCount; ++property) {
        // A property that did not answer at construction is not asked again, which spares a
        // failing request on each refresh.
        if ((supportedMask_ & (1u << property)) == 0)
            continue;
        std::uint32_t value = 0;
        if (outputProtocol_->getPanelProperty(property, value) == 0)
            values_[property] = static_cast<std::int32_t>(value);
        else
            VX_LOG(sys::Logger::Warn)
                << "panel property " << property << " did not answer; its last value is reported";
    }
}

void Vx3PanelProperties::reportValues(const PanelButton& button) {
    sys::properties::NazoPropertyEvent report;
    report.adapter = targetText_;
    report.property = PanelPropertyReport::Values;
    // The layout is fixed at 21 entries: indexes 0 to 18 are the properties, 19 the button code,
    // 20 its state. Unsupported properties stay in as 0, so that an index equals its property
    // number.
    report.content.assign(values_.begin(), values_.end());
    report.content.push_back(static_cast<std::int32_t>(button.code));
    report.content.push_back(button.state);
    notify(report);
}

} // namespace vx::nazo::vx3::device
