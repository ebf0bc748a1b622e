#pragma once
// The viewers as the display director builds them: the device manager it holds must give the
// viewers' three interfaces, and the factory below makes the provider over them with the
// director's stores. The core's start installs the factory as its display components' viewer
// provider.

#include "core/entry/director/DisplayComponents.h"
#include "core/viewer/device/DeviceManagerInterfaces.h"
#include "core/viewer/monitor/MonitorInfoCommon.h"

#include <memory>

namespace vx::viewer::nazo {

// What the device manager of all generations offers the viewers.
class ViewerDeviceManager : public tk::posixvxm::IDeviceManager {
public:
    virtual NazoLocator& locator() = 0;
    virtual NazoControlFactory& controlFactory() = 0;
    virtual DevicePowerControl& powerControl() = 0;
};

// Removes every mode 3840 pixels wide or more on systems before Windows XP's successors (a
// version code of 5 or less); leaves the list alone elsewhere.
void directorModeFilter(VideoModes& modes);

// Throws InternalError when the director's device manager does not serve the viewers or no
// power hub is given.
std::unique_ptr<tk::posixvxm::IDisplayViewerProvider>
createDisplayViewerProvider(const tk::posixvxm::ViewerProviderArguments& arguments);

} // namespace vx::viewer::nazo
