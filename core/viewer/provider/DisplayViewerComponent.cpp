#include "core/viewer/provider/DisplayViewerComponent.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/win32/WindowsVersion.h"
#include "core/viewer/provider/ViewerProviderController.h"

#include <algorithm>

namespace vx::viewer::nazo {

void directorModeFilter(VideoModes& modes) {
    if (sys::win32::getWindowsVersion() > 5)
        return;
    modes.erase(
        std::remove_if(modes.begin(), modes.end(),
                       [](const sys::VideoMode& mode) { return mode.horizontal.active >= 3840; }),
        modes.end());
}

std::unique_ptr<tk::posixvxm::IDisplayViewerProvider>
createDisplayViewerProvider(const tk::posixvxm::ViewerProviderArguments& arguments) {
    auto* devices = dynamic_cast<ViewerDeviceManager*>(arguments.deviceManager);
    if (devices == nullptr)
        throw sys::InternalError("The device manager does not serve the display viewers", 0);
    ViewerProviderParameters parameters;
    parameters.controls = &devices->controlFactory();
    parameters.locator = &devices->locator();
    parameters.powerControl = &devices->powerControl();
    parameters.viewerLimit = arguments.viewerLimit;
    parameters.powerSource = arguments.powerHub;
    parameters.managerStore = arguments.directorStore;
    parameters.viewerStore = arguments.nazoSettings;
    parameters.persistentDisplayStore = arguments.persistentDisplaysSettings;
    parameters.deviceStore = arguments.pnpSettings;
    parameters.modeFilter = directorModeFilter;
    return createViewerProvider(parameters);
}

} // namespace vx::viewer::nazo
