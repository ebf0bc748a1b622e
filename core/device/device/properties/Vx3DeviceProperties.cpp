/*
 * Switches and reports eco mode for one named adapter. A request arrives through the registration
 * made in the constructor, is matched by name and ends in reportEcoMode, which asks the adapter
 * for its current state and sends the answer through notify. Queries and changes share that last
 * step and differ there just in the kind of report.
 */
#include "core/device/device/properties/Vx3DeviceProperties.h"

namespace vx::nazo::vx3::device {

Vx3DeviceProperties::Vx3DeviceProperties(std::string name,
                                         sys::properties::ThreadSafePropertiesRegistrar* registrar,
                                         DeviceManagementProtocol& deviceProtocol,
                                         sys::ICommandQueueWriter* commandQueue)
    : PropertiesEvents(registrar, commandQueue), Logged("Vx3DeviceProperties", name),
      deviceProtocol_(deviceProtocol), target_(std::move(name)) {
    registerWith();
}

Vx3DeviceProperties::~Vx3DeviceProperties() {
    unregisterFrom();
}

void Vx3DeviceProperties::handleAdapterPropertyEvent(
    const sys::properties::AdapterPropertyEvent& request) {
    if (request.adapter != target_)
        return;
    switch (request.property) {
    case DevicePropertyRequest::SetEcoMode: {
        // The low byte alone decides: 0x100 counts as off, 0x101 as on.
        const bool on = (static_cast<std::uint32_t>(request.value) & 0xFFu) != 0;
        if (!deviceProtocol_.setEcoMode(on))
            VX_LOG(sys::Logger::Warn)
                << "the adapter did not switch eco mode " << (on ? "on" : "off");
        // Sent even after a failed switch, so listeners get the state the adapter reads back and
        // not the one requested.
        reportEcoMode(DevicePropertyReport::EcoModeChanged);
        break;
    }
    case DevicePropertyRequest::QueryEcoMode:
        reportEcoMode(DevicePropertyReport::EcoModeQueried);
        break;
    default:
        break;
    }
}

void Vx3DeviceProperties::reportEcoMode(std::uint32_t kind) {
    EcoMode eco;
    const bool answered = deviceProtocol_.getEcoMode(eco);
    sys::properties::NazoPropertyEvent report;
    report.adapter = target_;
    report.property = kind;
    const std::int32_t supported = answered && eco.supported ? 1 : 0;
    const std::int32_t enabled = answered && eco.enabled ? 1 : 0;
    // The value repeats enabled, so 0 can mean off, unsupported or unanswered; the first content
    // entry tells a plain off from the other two.
    report.value = static_cast<std::uint32_t>(enabled);
    report.content = {supported, enabled};
    notify(report);
}

} // namespace vx::nazo::vx3::device
