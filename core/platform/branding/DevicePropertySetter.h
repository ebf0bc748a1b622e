#pragma once
// Writes the names of one device (friendly name, description, manufacturer) as the system's
// device properties.

#include "core/platform/branding/BrandingInterfaces.h"
#include "core/sys/logger/Logged.h"

namespace vx::tk::branding {

class DevicePropertySetter : public IDevicePropertySetter, public sys::Logger::Logged {
public:
    DevicePropertySetter();

    // Each text is sanitised before it is written; an empty description is not written, an
    // empty manufacturer is. A failed write is logged and the later ones are still made.
    bool setProperties(const std::string& interfacePath, const GUID& interfaceGuid,
                       const BrandingInfo& info) override;
};

} // namespace vx::tk::branding
