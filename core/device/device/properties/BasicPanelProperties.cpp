/*
 * Answers the supported-mask query for its own adapter name with zero and ignores every other
 * request. Registration spans the object's life: it begins in the constructor body and ends in the
 * destructor.
 */
#include "core/device/device/properties/BasicPanelProperties.h"

#include "core/device/device/properties/Vx3PanelProperties.h"

namespace vx::nazo::vx3::device {

BasicPanelProperties::BasicPanelProperties(
    std::string name, sys::properties::ThreadSafePropertiesRegistrar* registrar,
    sys::ICommandQueueWriter* commandQueue)
    : PropertiesEvents(registrar, commandQueue), target_(std::move(name)) {
    // Registered once target_ is set, because the handler compares each request with it.
    registerWith();
}

BasicPanelProperties::~BasicPanelProperties() {
    unregisterFrom();
}

void BasicPanelProperties::handleAdapterPropertyEvent(
    const sys::properties::AdapterPropertyEvent& request) {
    if (request.adapter != target_ || request.property != PanelPropertyRequest::QuerySupported)
        return;
    sys::properties::NazoPropertyEvent report;
    report.adapter = target_;
    report.property = PanelPropertyReport::SupportedMask;
    report.value = 0;
    notify(report);
}

} // namespace vx::nazo::vx3::device
