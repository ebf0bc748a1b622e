#pragma once
// Owns every display viewer: one per usable device output, created and destroyed as the device
// manager announces outputs, handed out within the viewer limit. State is touched on the
// viewer-provider thread only.

#include "core/sys/engines/ICommandQueue.h"
#include "core/sys/logger/Logged.h"
#include "core/viewer/limiter/NazoViewerLimiter.h"
#include "core/viewer/manager/IViewerManager.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vx::sys::option {
class DataStore;
}

namespace vx::viewer::nazo {

class ViewerManager : public IViewerManager, public virtual sys::Logger::Logged {
public:
    // The devices group holds the "Devices" map (identifier = true or false) and may be null.
    ViewerManager(NazoLocator& locator, DevicePowerControl& powerControl,
                  sys::EventTemplate<sys::PowerChangeEvent>::Source& powerSource,
                  sys::option::DataStore* devicesGroup, bool forceDisplaysOn,
                  std::unique_ptr<NazoViewerFactory> viewerFactory,
                  sys::ICommandQueueWriter& writer, std::int32_t viewerLimit);
    ~ViewerManager() override;

    dez::IConfigurableViewer* acquireViewer(const dez::Configuration& configuration) override;
    void releaseViewer(dez::IConfigurableViewer* viewer) override;
    std::vector<std::string> availableViewers() override;
    const void* viewerHandle(dez::IConfigurableViewer* viewer) override;
    void detachViewers() override;
    ViewerDescription describeViewer(const dez::IConfigurableViewer* viewer) override;
    ViewerDescription describeViewerByName(const std::string& description) override;
    std::int32_t getViewerRotation(const dez::IConfigurableViewer* viewer, bool& notFound) override;
    std::int32_t getViewerRequestedRotation(const dez::IConfigurableViewer* viewer,
                                            bool& notFound) override;
    std::shared_ptr<dez::IViewerCapabilities>
    getViewerCapabilities(const dez::IConfigurableViewer* viewer) override;
    std::unique_ptr<ViewerConfiguration>
    createViewerConfiguration(const dez::IConfigurableViewer* viewer) override;
    void applyViewerConfiguration(const dez::IConfigurableViewer* viewer,
                                  const ViewerConfigurationBase& configuration,
                                  bool& notFound) override;
    void handlePowerChange(const sys::PowerChangeEvent& event) override;
    std::vector<std::string> acquiredViewers() override;
    INazoViewer* findViewer(const dez::IConfigurableViewer* viewer) override;

    // Handlers: they post commands (availability, viewer events) or pass on (power).
    void handle(const sys::EventTemplate<NazoViewerEvent>::Source* source,
                const NazoViewerEvent& event) override;
    void handle(const sys::EventTemplate<NazoAvailabilityEvent>::Source* source,
                const NazoAvailabilityEvent& event) override;
    void handle(const sys::EventTemplate<sys::PowerChangeEvent>::Source* source,
                const sys::PowerChangeEvent& event) override;

    void handleNazoAvailabilityEvent(const NazoAvailabilityEvent& event);
    void handleNazoViewerEvent(const NazoViewerEvent& event);

private:
    void createViewer(const std::string& deviceId);
    INazoViewer* viewerOfDevice(const std::string& deviceId) const;
    void deviceGone(INazoViewer* viewer);
    void scheduleDestruction(INazoViewer* viewer);
    void handleDestroyViewer(INazoViewer* viewer);
    bool holds(INazoViewer* viewer) const { return viewers_.count(viewer) != 0; }
    bool isMissing(INazoViewer* viewer) const { return missingViewers_.count(viewer) != 0; }
    void post(std::function<void()> body);
    void announce(std::int32_t kind, const std::string& description);
    // Once per hold: a viewer whose device and monitor go together reports both.
    void announceUnavailable(INazoViewer* viewer);
    bool monitorPower() const { return forceDisplaysOn_ || monitorsOn_; }

    bool monitorsOn_ = true;
    bool systemAwake_ = true;
    NazoLocator& locator_;
    DevicePowerControl& powerControl_;
    sys::EventTemplate<sys::PowerChangeEvent>::Source& powerSource_;
    bool forceDisplaysOn_;
    std::unique_ptr<NazoViewerFactory> viewerFactory_;
    std::set<INazoViewer*> viewers_;
    NazoViewerLimiter limiter_;
    std::vector<std::string> enabledDevices_;
    std::vector<std::string> disabledDevices_;
    sys::ICommandQueueWriter& writer_;
    std::set<INazoViewer*> missingViewers_;
    // Held viewers announced unavailable since they were acquired or last announced available.
    std::set<INazoViewer*> announcedUnavailable_;
    std::vector<std::string> pendingRecreate_;
};

} // namespace vx::viewer::nazo
