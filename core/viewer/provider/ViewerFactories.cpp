/*
 * Holds the two building steps behind the provider. One factory turns a device identifier into a
 * viewer by settling persistence, getting the control, making the monitor information from it and
 * joining them. The other makes the viewer manager and passes it the viewer factory, which is why
 * it can do so only once. Both keep references to the device manager's services, which must
 * outlive them.
 */
#include "core/viewer/provider/ViewerFactories.h"

#include "core/sys/assert/Assert.h"
#include "core/viewer/manager/ViewerManager.h"
#include "core/viewer/viewer/NazoViewer.h"

namespace vx::viewer::nazo {

VxmNazoViewerFactory::VxmNazoViewerFactory(NazoControlFactory& controls,
                                           bool osDoesNotSupportRotatedResolutions,
                                           sys::option::DataStore* viewerSettings,
                                           std::unique_ptr<INazoMissingPolicyFactory> policies,
                                           ModeFilter filter)
    : sys::Identity("CreateNazoViewer", nullptr), sys::Logger::Logged("CreateNazoViewer"),
      controls_(controls), osDoesNotSupportRotatedResolutions_(osDoesNotSupportRotatedResolutions),
      viewerSettings_(viewerSettings), policies_(std::move(policies)), filter_(std::move(filter)) {}

std::unique_ptr<INazoViewer>
VxmNazoViewerFactory::create(const std::string& deviceId, bool monitorPower,
                             sys::ICommandQueueWriter* writer,
                             sys::EventTemplate<NazoViewerEvent>::Handler* handler) {
    // The rotation flag picks the monitor information and the mode setter as one set, so the two
    // belong to the same way of handling rotation.
    const NazoViewerKinds kinds = viewerKinds(osDoesNotSupportRotatedResolutions_);
    // Settled before the control is requested, because the control factory needs to know it.
    const bool persistent = policies_->isPersistentDisplay(deviceId);
    std::shared_ptr<NazoControl> control =
        controls_.create(NazoId::fromString(deviceId), persistent);
    // Must come before the next step, which dereferences the control. The caller has to expect a
    // null viewer.
    if (!control) {
        VX_LOG(sys::Logger::Error) << "No control for " << deviceId << ": no viewer";
        return nullptr;
    }
    // Made while the local pointer still holds the control; the move into the viewer below empties
    // it, so the two steps cannot change places.
    std::shared_ptr<IMonitorInfo> monitorInfo =
        kinds.monitorInfo(*control, viewerSettings_, filter_);
    return std::make_unique<NazoViewer>(std::move(control), kinds.modeSetter,
                                        std::move(monitorInfo), deviceId, monitorPower, *policies_,
                                        writer, handler);
}

NazoViewerManagerFactory::NazoViewerManagerFactory(
    NazoLocator& locator, DevicePowerControl& powerControl,
    sys::EventTemplate<sys::PowerChangeEvent>::Source& powerSource,
    sys::option::DataStore* managerStore, bool forceDisplaysOn,
    std::unique_ptr<NazoViewerFactory> viewerFactory, std::int32_t viewerLimit)
    : locator_(locator), powerControl_(powerControl), powerSource_(powerSource),
      managerStore_(managerStore), forceDisplaysOn_(forceDisplaysOn),
      viewerFactory_(std::move(viewerFactory)), viewerLimit_(viewerLimit) {}

std::unique_ptr<IViewerManager> NazoViewerManagerFactory::create(sys::ICommandQueueWriter& writer) {
    // The first successful pass moves the viewer factory out and leaves this pointer null, so a
    // second call stops here. A null factory given at construction ends the same way.
    if (!viewerFactory_) {
        VX_ASSERT_FAILED("the manager factory still holds its viewer factory");
        return nullptr;
    }
    // The viewer factory changes owner here, while the locator, power control and power source are
    // passed on as the references held since construction.
    return std::make_unique<ViewerManager>(locator_, powerControl_, powerSource_, managerStore_,
                                           forceDisplaysOn_, std::move(viewerFactory_), writer,
                                           viewerLimit_);
}

} // namespace vx::viewer::nazo
