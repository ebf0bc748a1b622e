/*
 * Connects the display director to the viewers: it asks the director's device manager for the
 * viewers' interfaces, collects them with the director's stores and limits into one parameter
 * record, and has the provider made from that. A mode filter for old systems goes along.
 */
#include "core/viewer/provider/DisplayViewerComponent.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/win32/WindowsVersion.h"
#include "core/viewer/monitor/MonitorInfoCommon.h"
#include "core/viewer/provider/ViewerProviderController.h"

#include <algorithm>

namespace vx::viewer::nazo {

namespace {

// Removes every mode 3840 pixels wide or more on systems before Windows XP's successors (a
// version code of 5 or less); leaves the list alone elsewhere.
void directorModeFilter(VideoModes& modes) {
    if (sys::win32::getWindowsVersion() > 5)
        return;
    // Only the active width counts, not height or refresh rate: 3840 goes, 2560 stays. The
    // remaining modes keep their order.
    modes.erase(
        std::remove_if(modes.begin(), modes.end(),
                       [](const sys::VideoMode& mode) { return mode.horizontal.active >= 3840; }),
        modes.end());
}

} // namespace

std::unique_ptr<tk::posixvxm::IDisplayViewerProvider>
createDisplayViewerProvider(const tk::posixvxm::ViewerProviderArguments& arguments) {
    // The cast gives null both for a missing manager and for one of another type, so the same
    // error covers both.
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
    // The filter is handed over on every system; it checks the Windows version itself each time it
    // runs.
    parameters.modeFilter = directorModeFilter;
    return createViewerProvider(parameters);
}

} // namespace vx::viewer::nazo
