#pragma once
// The model behind the viewer provider: owns every viewer, hands them out to the frame update
// framework and takes them back. Every operation runs on the viewer-provider thread; its
// handlers run on the raising threads and only post commands (power events are passed on at
// once).

#include "core/dez/IViewerProvider.h"
#include "core/entry/director/DisplayViewerProvider.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/power/PowerChangeEvent.h"
#include "core/viewer/config/ViewerConfiguration.h"
#include "core/viewer/device/DeviceManagerInterfaces.h"
#include "core/viewer/viewer/INazoViewer.h"
#include "core/viewer/viewer/NazoViewerEvent.h"
#include "core/viewer/viewer/ViewerDescription.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::viewer::nazo {

using NazoViewerProviderEvent = tk::posixvxm::NazoViewerProviderEvent;

class IViewerManager : public dez::IViewerProvider,
                       public sys::EventTemplate<NazoViewerEvent>::Source,
                       public sys::EventTemplate<NazoViewerEvent>::Handler,
                       public sys::EventTemplate<NazoAvailabilityEvent>::Handler,
                       public sys::EventTemplate<sys::PowerChangeEvent>::Source,
                       public sys::EventTemplate<sys::PowerChangeEvent>::Handler,
                       public sys::EventTemplate<NazoViewerProviderEvent>::Source {
public:
    ~IViewerManager() override = default;
    virtual void detachViewers() = 0;
    // A viewer the manager does not hold yields the default description (empty name).
    virtual ViewerDescription describeViewer(const dez::IConfigurableViewer* viewer) = 0;
    virtual ViewerDescription describeViewerByName(const std::string& description) = 0;
    virtual std::int32_t getViewerRotation(const dez::IConfigurableViewer* viewer,
                                           bool& notFound) = 0;
    virtual std::int32_t getViewerRequestedRotation(const dez::IConfigurableViewer* viewer,
                                                    bool& notFound) = 0;
    virtual std::shared_ptr<dez::IViewerCapabilities>
    getViewerCapabilities(const dez::IConfigurableViewer* viewer) = 0;
    virtual std::unique_ptr<ViewerConfiguration>
    createViewerConfiguration(const dez::IConfigurableViewer* viewer) = 0;
    virtual void applyViewerConfiguration(const dez::IConfigurableViewer* viewer,
                                          const ViewerConfigurationBase& configuration,
                                          bool& notFound) = 0;
    virtual void handlePowerChange(const sys::PowerChangeEvent& event) = 0;
    // The descriptions of the viewers the framework holds.
    virtual std::vector<std::string> acquiredViewers() = 0;
    // The viewer as the manager holds it; null for one it does not hold.
    virtual INazoViewer* findViewer(const dez::IConfigurableViewer* viewer) = 0;
};

// Makes a viewer for a device identifier, or none.
class NazoViewerFactory {
public:
    virtual ~NazoViewerFactory() = default;
    virtual std::unique_ptr<INazoViewer>
    create(const std::string& deviceId, bool monitorPower, sys::ICommandQueueWriter* writer,
           sys::EventTemplate<NazoViewerEvent>::Handler* handler) = 0;
};

} // namespace vx::viewer::nazo
