#pragma once
// The viewer of one adapter output: follows its device's events, describes its monitor and
// modes, takes configurations and links the device window to its source's canvas. Event
// handlers run on the raising threads and only copy the event and post a command; everything
// else runs on the viewer-provider thread.

#include "core/dez/events/SourceEvent.h"
#include "core/sys/engines/ICommandQueue.h"
#include "core/viewer/blanker/ModeSetter.h"
#include "core/viewer/blanker/ScreenBlanker.h"
#include "core/viewer/device/NazoControl.h"
#include "core/viewer/monitor/IMonitorInfo.h"
#include "core/viewer/monitor/MonitorInfoCommon.h"
#include "core/viewer/policy/NazoMissingPolicyFactory.h"
#include "core/viewer/states/NazoViewerStateLoggingProxy.h"
#include "core/viewer/viewer/INazoViewer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vx::viewer::nazo {

class NazoControlFactory;

using NazoViewerEventHandler = sys::EventTemplate<NazoViewerEvent>::Handler;
using MonitorInfoMaker =
    std::function<std::shared_ptr<IMonitorInfo>(NazoControl&, sys::option::DataStore*, ModeFilter)>;
using ModeSetterMaker =
    std::function<std::shared_ptr<ModeSetter>(ModeSetter::Callback&, IMonitorInfo&)>;

class NazoViewer : public INazoViewer,
                   public sys::EventTemplate<NazoControlEvent>::Handler,
                   public sys::EventTemplate<dez::update::canvasViewer::Event>::Handler,
                   public ModeSetter::Callback,
                   public INazoViewerStateContext {
public:
    // Subscribes the handler to this viewer's events before anything else, so that a monitor
    // already connected is announced (ViewerAvailable) during the construction.
    NazoViewer(std::shared_ptr<NazoControl> control, const ModeSetterMaker& makeModeSetter,
               std::shared_ptr<IMonitorInfo> monitorInfo, const std::string& name,
               bool monitorPower, INazoMissingPolicyFactory& policies,
               sys::ICommandQueueWriter* writer, NazoViewerEventHandler* handler);
    ~NazoViewer() override;

    // IConfigurable and IConfigurableViewer
    std::unique_ptr<dez::Configuration> configuration() const override;
    void setConfiguration(const dez::Configuration& configuration) override;
    dez::IViewer* asViewer() override { return this; }

    // INazoViewer
    void acquire() override;
    void release() override;
    void applyViewerConfiguration(const ViewerConfigurationBase& configuration) override;
    std::unique_ptr<ViewerConfiguration> createViewerConfiguration() const override;
    std::shared_ptr<dez::IViewerCapabilities> getCapabilities() override;
    std::string getDescription() const override { return description_; }
    std::string getName() const override { return name_; }
    ViewerDescription describe() const override;
    sys::geometry::Rotation getRotation() const override { return modeSetter_->getRotation(); }
    sys::geometry::Rotation getRequestedRotation() const override {
        return modeSetter_->getRequestedRotation();
    }
    void updateDescription() override;
    void detachFromProvider() override;
    bool isMonitorPresent() const override { return monitorPresent_; }
    bool isAcquireBlocked() const override { return state_->isAcquireBlocked(); }
    bool isPersistentDisplay() const override { return missingPolicy_->isPersistent(); }
    void resume() override;
    void suspend() override;
    void setMonitorPower(bool powered) override;
    IDdcCiDisplayDevice& getDdcCiDisplayDevice() override {
        return control_->getDdcCiDisplayDevice();
    }
    void setOverscanCompensation(const OverscanCompensation& compensation);

    // Event handlers, on the raising threads.
    void handle(const sys::EventTemplate<NazoControlEvent>::Source* source,
                const NazoControlEvent& event) override;
    void handle(const sys::EventTemplate<dez::SourceEvent>::Source* source,
                const dez::SourceEvent& event) override;
    void handle(const sys::EventTemplate<dez::update::canvasViewer::Event>::Source* source,
                const dez::update::canvasViewer::Event& event) override;

    // ModeSetter::Callback
    void rotationRequested(sys::geometry::Rotation rotation) override;
    void capabilitiesChanged() override;
    void rotationChanged(bool swapped) override;

    // INazoViewerStateContext
    void setState(std::unique_ptr<INazoViewerState> state) override;
    void onMonitorConnected() override;
    void onMonitorDisconnected() override;
    void onNazoDisconnected() override;
    void refreshBlanking() override;
    bool isPersistentDisplay() override { return missingPolicy_->isPersistent(); }

    // The source side, on the provider thread.
    void handleNazoControlEvent(const NazoControlEvent& event);
    void handleSourceEvent(const dez::SourceEvent& event);

private:
    void postCommand(std::function<void()> body);
    void raiseViewerEvent(NazoViewerEvent event);
    void raiseViewerEvent(std::int32_t kind);
    void onNazoMissing();
    void requestModeFromSource();
    void setSourceMode(const sys::DisplayMode& mode, const dez::SourcePoint& position);
    void setCanvas(const std::shared_ptr<dez::IViewerCanvas>& canvas);
    void setSourceState(const dez::State& state);
    void detachFromCanvas();
    void attachToCanvas();
    void sendOverscanCompensation();
    void listenToDeviceWindow();
    void dropCanvasAfterIdle();

    ContentHint::Enum contentHint_ = ContentHint::Auto;
    std::unique_ptr<NazoMissingPolicy> missingPolicy_;
    std::string name_;
    std::shared_ptr<NazoControl> control_;
    std::shared_ptr<IMonitorInfo> monitorInfo_;
    std::shared_ptr<ModeSetter> modeSetter_;
    std::shared_ptr<dez::IViewerCanvas> canvas_;
    bool requestPending_ = false;
    dez::SourcePoint position_;
    std::unique_ptr<ScreenBlanker> blanker_;
    std::string description_;
    sys::MonitorSpec presentedSpec_;
    sys::MonitorSpec currentSpec_;
    bool monitorPresent_ = false;
    // What describe tells, read once: the device is not asked again under the caller's wait.
    std::int32_t productId_ = 0;
    std::int32_t featureLevel_ = 0;
    sys::VersionTriple firmwareVersion_;
    // The writer is read by the handlers on other threads and cleared on the provider thread.
    std::mutex writerLock_;
    sys::ICommandQueueWriter* writer_;
    std::unique_ptr<sys::EventTemplate<NazoControlEvent>::Listen> controlSubscription_;
    // Changed on the provider thread only; the dispatcher thread asks for its end by a command.
    std::unique_ptr<sys::EventTemplate<dez::update::canvasViewer::Event>::Listen>
        windowSubscription_;
    std::atomic<bool> dropPending_{false};
    std::unique_ptr<sys::EventTemplate<NazoViewerEvent>::Listen> viewerEventSubscription_;
    std::unique_ptr<NazoViewerStateLoggingProxy> state_;
};

// The viewer of the device identifier, or none when the device gives no control.
struct NazoViewerKinds {
    ModeSetterMaker modeSetter;
    MonitorInfoMaker monitorInfo;
};
// Set: the system does not rotate the desktop itself (rotating monitor information).
NazoViewerKinds viewerKinds(bool osDoesNotSupportRotatedResolutions);

} // namespace vx::viewer::nazo
