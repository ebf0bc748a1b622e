#pragma once
// The record a viewer-provider call hands to the engine thread: built on the caller's stack, its
// address travels through the command ring, and the caller reads the results once the ring is
// empty again.

#include "core/dez/IConfigurableViewer.h"
#include "core/dez/ViewerCapabilities.h"
#include "core/dez/config/Configuration.h"
#include "core/sys/power/PowerChangeEvent.h"
#include "core/viewer/config/ViewerConfiguration.h"
#include "core/viewer/viewer/INazoViewer.h"
#include "core/viewer/viewer/ViewerDescription.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace vx::viewer::nazo {

namespace ViewerProviderState {
enum Enum : std::int32_t { Initializing = 0, Running = 1, Stopping = 2, Stopped = 3 };
}

struct ViewerProviderCommand {
    enum Kind : std::int32_t {
        Stop = 0,
        AcquireViewer = 1,
        ReleaseViewer = 2,
        DescribeViewer = 3,
        AvailableViewers = 4,
        AcquiredViewers = 5,
        GetViewerRotation = 6,
        GetViewerRequestedRotation = 7,
        GetViewerCapabilities = 8,
        CreateViewerConfiguration = 9,
        ApplyViewerConfiguration = 10,
        PowerChange = 11,
        // The viewer as the manager holds it, and whether it is a persistent display.
        FindViewer = 12,
        // A DDC/CI block written to or read from the viewer's monitor.
        DdcCiWrite = 13,
        DdcCiRead = 14,
    };
    std::int32_t kind = Stop;
    dez::IConfigurableViewer* acquiredViewer = nullptr;
    const dez::Configuration* configuration = nullptr;
    const dez::IConfigurableViewer* queriedViewer = nullptr;
    std::string descriptionText;
    std::vector<std::string> texts;
    ViewerDescription description;
    std::int32_t intResult = 0;
    bool notFound = false;
    std::shared_ptr<dez::IViewerCapabilities> capabilities;
    std::unique_ptr<ViewerConfiguration> createdConfiguration;
    const ViewerConfigurationBase* appliedConfiguration = nullptr;
    sys::PowerChangeEvent powerEvent;
    INazoViewer* foundViewer = nullptr;
    bool flag = false;
    std::uint8_t* ddcBlock = nullptr;
    std::uint8_t ddcLength = 0;
    // What the command threw on the engine thread; the caller throws it again.
    std::exception_ptr error;
};

} // namespace vx::viewer::nazo
