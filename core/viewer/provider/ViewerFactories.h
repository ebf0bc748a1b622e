#pragma once
// How the viewer provider builds what it runs: the viewer of a device output (its control from
// the device manager, its monitor information and mode setter by the rotation flag, its
// missing-device policy) and the viewer manager over them.

#include "core/viewer/device/DeviceManagerInterfaces.h"
#include "core/viewer/manager/IViewerManager.h"
#include "core/viewer/monitor/MonitorInfoCommon.h"
#include "core/viewer/policy/NazoMissingPolicyFactory.h"

#include <memory>

namespace vx::sys::option {
class DataStore;
}

namespace vx::viewer::nazo {

class VxmNazoViewerFactory : public NazoViewerFactory, public virtual sys::Logger::Logged {
public:
    VxmNazoViewerFactory(NazoControlFactory& controls, bool osDoesNotSupportRotatedResolutions,
                         sys::option::DataStore* viewerSettings,
                         std::unique_ptr<INazoMissingPolicyFactory> policies, ModeFilter filter);
    // None when the device manager gives no control for the identifier.
    std::unique_ptr<INazoViewer>
    create(const std::string& deviceId, bool monitorPower, sys::ICommandQueueWriter* writer,
           sys::EventTemplate<NazoViewerEvent>::Handler* handler) override;

private:
    NazoControlFactory& controls_;
    bool osDoesNotSupportRotatedResolutions_;
    sys::option::DataStore* viewerSettings_;
    std::unique_ptr<INazoMissingPolicyFactory> policies_;
    ModeFilter filter_;
};

class ViewerManagerFactory {
public:
    virtual ~ViewerManagerFactory() = default;
    // Makes one viewer manager; it posts its commands through the writer.
    virtual std::unique_ptr<IViewerManager> create(sys::ICommandQueueWriter& writer) = 0;
};

class NazoViewerManagerFactory : public ViewerManagerFactory {
public:
    NazoViewerManagerFactory(NazoLocator& locator, DevicePowerControl& powerControl,
                             sys::EventTemplate<sys::PowerChangeEvent>::Source& powerSource,
                             sys::option::DataStore* managerStore, bool forceDisplaysOn,
                             std::unique_ptr<NazoViewerFactory> viewerFactory,
                             std::int32_t viewerLimit);
    // The viewer factory goes to the first manager made; a second call makes none.
    std::unique_ptr<IViewerManager> create(sys::ICommandQueueWriter& writer) override;

private:
    NazoLocator& locator_;
    DevicePowerControl& powerControl_;
    sys::EventTemplate<sys::PowerChangeEvent>::Source& powerSource_;
    sys::option::DataStore* managerStore_;
    bool forceDisplaysOn_;
    std::unique_ptr<NazoViewerFactory> viewerFactory_;
    std::int32_t viewerLimit_;
};

} // namespace vx::viewer::nazo
