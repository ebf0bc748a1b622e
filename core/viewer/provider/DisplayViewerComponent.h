#pragma once
// The viewers as the display director builds them: the device manager it holds must give the
// viewers' three interfaces (ViewerDeviceManager), and the factory below makes the provider over
// them with the director's stores. The core's start installs the factory as its display
// components' viewer provider.

#include "core/entry/director/DisplayComponents.h"
#include "core/viewer/device/ViewerDeviceManager.h"

#include <memory>

namespace vx::viewer::nazo {

// Throws InternalError when the director's device manager does not serve the viewers or no
// power hub is given.
std::unique_ptr<tk::posixvxm::IDisplayViewerProvider>
createDisplayViewerProvider(const tk::posixvxm::ViewerProviderArguments& arguments);

} // namespace vx::viewer::nazo
