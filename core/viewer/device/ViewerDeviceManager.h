#pragma once

#include "core/entry/director/DisplayViewerProvider.h"
#include "core/viewer/device/DeviceManagerInterfaces.h"

namespace vx::viewer::nazo {

// What the device manager of all generations offers the viewers; the director's device manager
// gives it, and the viewer provider finds it behind the director's IDeviceManager.
class ViewerDeviceManager : public tk::posixvxm::IDeviceManager {
public:
    virtual NazoLocator& locator() = 0;
    virtual NazoControlFactory& controlFactory() = 0;
    virtual DevicePowerControl& powerControl() = 0;
};

} // namespace vx::viewer::nazo
