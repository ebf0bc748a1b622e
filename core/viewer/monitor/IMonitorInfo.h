#pragma once
// A viewer's model of the monitor behind its output: its description, the modes the device can
// show, the capabilities the viewer publishes, and the setting of a requested mode. Used on the
// viewer-provider thread only.

#include "core/dez/ViewerCapabilities.h"
#include "core/monitor/modes/DisplayMode.h"
#include "core/monitor/timing/MonitorSpec.h"
#include "core/pixel/geometry/Rotation.h"
#include "core/viewer/overscan/OverscanCompensation.h"

#include <memory>

namespace vx::viewer::nazo {

class IMonitorInfo {
public:
    virtual ~IMonitorInfo() = default;
    virtual void rotate(sys::geometry::Rotation rotation) = 0;
    virtual sys::MonitorSpec monitorSpec() = 0;
    // A new object on every call; the caller may keep it while the monitor changes.
    virtual std::shared_ptr<dez::IViewerCapabilities> capabilities() = 0;
    // The EDID is read again before it is next used.
    virtual void invalidate() = 0;
    virtual void setMode(const sys::DisplayMode& wanted) = 0;
    // Reads the EDID now and rebuilds everything, even when the monitor sends the same bytes.
    virtual void refresh() = 0;
    virtual OverscanCompensation overscanCompensation() const = 0;
    virtual void setOverscanCompensation(const OverscanCompensation& compensation) = 0;
};

} // namespace vx::viewer::nazo
