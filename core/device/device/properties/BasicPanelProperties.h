#pragma once
// The panel object of adapters that are not built into a monitor: a panel without properties,
// which answers the supported-property query with an empty mask.

#include "core/sys/engines/ICommandQueue.h"
#include "core/sys/properties/PropertiesEvents.h"

#include <string>

namespace vx::nazo::vx3::device {

class BasicPanelProperties : public sys::properties::PropertiesEvents {
public:
    // The registrar and queue are not owned and outlive the object.
    BasicPanelProperties(std::string name,
                         sys::properties::ThreadSafePropertiesRegistrar* registrar,
                         sys::ICommandQueueWriter* commandQueue);
    ~BasicPanelProperties() override;
    BasicPanelProperties(const BasicPanelProperties&) = delete;
    BasicPanelProperties& operator=(const BasicPanelProperties&) = delete;

    void handleAdapterPropertyEvent(const sys::properties::AdapterPropertyEvent& request) override;

private:
    std::string target_;
};

} // namespace vx::nazo::vx3::device
