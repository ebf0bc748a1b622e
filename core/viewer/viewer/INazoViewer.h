#pragma once
// One viewer of one adapter output, as the viewer manager drives it. Every operation runs on the
// viewer-provider thread, except the two the per-viewer interface calls directly
// (getDdcCiDisplayDevice, isPersistentDisplay).

#include "core/dez/IConfigurableViewer.h"
#include "core/dez/Viewer.h"
#include "core/dez/ViewerCapabilities.h"
#include "core/pixel/geometry/Rotation.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/viewer/config/ViewerConfiguration.h"
#include "core/viewer/viewer/NazoViewerEvent.h"
#include "core/viewer/viewer/ViewerDescription.h"

#include <memory>
#include <string>

namespace vx::viewer::nazo {

class IDdcCiDisplayDevice;

class INazoViewer : public dez::IConfigurableViewer,
                    public dez::Viewer,
                    public sys::EventTemplate<NazoViewerEvent>::Source {
public:
    ~INazoViewer() override = default;
    virtual void acquire() = 0;
    virtual void release() = 0;
    // Throws MessageException 0x80010001 for a configuration of another viewer.
    virtual void applyViewerConfiguration(const ViewerConfigurationBase& configuration) = 0;
    virtual std::unique_ptr<ViewerConfiguration> createViewerConfiguration() const = 0;
    virtual std::shared_ptr<dez::IViewerCapabilities> getCapabilities() = 0;
    // The name and the presented monitor: the key under which the framework knows the viewer.
    virtual std::string getDescription() const = 0;
    // The output's identifier.
    virtual std::string getName() const = 0;
    virtual ViewerDescription describe() const = 0;
    virtual sys::geometry::Rotation getRotation() const = 0;
    virtual sys::geometry::Rotation getRequestedRotation() const = 0;
    virtual void updateDescription() = 0;
    // The viewer stops delivering its events and posting commands.
    virtual void detachFromProvider() = 0;
    virtual bool isMonitorPresent() const = 0;
    virtual bool isAcquireBlocked() const = 0;
    virtual bool isPersistentDisplay() const = 0;
    virtual void resume() = 0;
    virtual void suspend() = 0;
    virtual void setMonitorPower(bool powered) = 0;
    virtual IDdcCiDisplayDevice& getDdcCiDisplayDevice() = 0;
};

} // namespace vx::viewer::nazo
