#pragma once
// The parts of the display side that later subsystems provide: the device manager of all
// adapter generations, the viewer provider over it and the virtual display sources. The
// director takes them when it is made (coreDisplayComponents, or a test's own).

#include "core/entry/director/DisplayViewerProvider.h"
#include "core/entry/director/SourceFactory.h"
#include "core/sys/engines/MessageQueue.h"
#include "core/sys/option/DataStore.h"
#include "core/sys/option/MultiOption.h"
#include "core/sys/power/PowerChangeNotifierHub.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vx::tk::posixvxm {

// Borrowed; valid while the factory runs, and the stores and hub as long as what it makes.
struct DeviceManagerArguments {
    const sys::option::Composite* qualitySettings = nullptr;
    sys::MessageQueue* messageQueue = nullptr;
    sys::PowerChangeNotifierHub* powerHub = nullptr;
};

struct ViewerProviderArguments {
    // Null when no device manager is installed.
    IDeviceManager* deviceManager = nullptr;
    std::int32_t viewerLimit = 0;
    sys::PowerChangeNotifierHub* powerHub = nullptr;
    sys::option::DataStore* directorStore = nullptr;
    sys::option::DataStore* nazoSettings = nullptr;
    // Either may be null: absent groups are not created.
    sys::option::DataStore* persistentDisplaysSettings = nullptr;
    sys::option::DataStore* pnpSettings = nullptr;
};

struct DisplayComponents {
    std::function<std::unique_ptr<IDeviceManager>(const DeviceManagerArguments&)> deviceManager;
    std::function<std::unique_ptr<IDisplayViewerProvider>(const ViewerProviderArguments&)>
        viewerProvider;
    SourceFactory sources;
};

} // namespace vx::tk::posixvxm
