#pragma once
// The one object through which the rest of the core reaches the display viewers. Every call is
// packed into a command for the viewer-provider thread and waited for, so that viewers are
// touched by that thread only. Any thread may call, except the provider thread itself (and
// handlers of the provider's events, which run there).

#include "core/entry/director/DisplayViewerProvider.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/viewer/provider/ViewerProviderEngine.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::viewer::nazo {

class ViewerProviderController : public tk::posixvxm::IDisplayViewerProvider,
                                 public sys::EventTemplate<NazoViewerEvent>::Source,
                                 public ViewerProviderThreadEngine::Controller,
                                 public sys::EventTemplate<dez::ViewerProviderEvent>::Handler,
                                 public sys::EventTemplate<NazoViewerProviderEvent>::Handler,
                                 public sys::EventTemplate<NazoViewerEvent>::Handler,
                                 public sys::EventTemplate<sys::PowerChangeEvent>::Handler {
public:
    // Starts the provider thread; the viewer manager is built before the constructor returns.
    explicit ViewerProviderController(ViewerManagerFactory& managerFactory);
    ~ViewerProviderController() override;

    // The framework's side. Null when the viewer is not handed out (not a viewer configuration,
    // no monitor, held already, over the limit).
    dez::IConfigurableViewer* acquireViewer(const dez::Configuration& configuration) override;
    void releaseViewer(dez::IConfigurableViewer* viewer) override;
    std::vector<std::string> availableViewers() override;
    const void* viewerHandle(dez::IConfigurableViewer* viewer) override;

    // Questions about one viewer. A null viewer throws StringException 0x80010002 "Null
    // pointer" before anything is sent; one the manager does not hold throws MessageException
    // 0x80010002 after the command ran.
    ViewerDescription describeViewer(const dez::IConfigurableViewer* viewer);
    // A text no viewer has gives the default description.
    ViewerDescription describeViewerByName(const std::string& description);
    std::int32_t getViewerRotation(const dez::IConfigurableViewer* viewer);
    std::int32_t getViewerRequestedRotation(const dez::IConfigurableViewer* viewer);
    std::shared_ptr<dez::IViewerCapabilities>
    getViewerCapabilities(const dez::IConfigurableViewer* viewer);
    std::unique_ptr<ViewerConfiguration>
    createViewerConfiguration(const dez::IConfigurableViewer* viewer);
    void applyViewerConfiguration(const dez::IConfigurableViewer* viewer,
                                  const ViewerConfigurationBase& configuration);
    std::vector<std::string> acquiredViewers();
    // A DDC/CI block to or from the viewer's monitor, on the provider's thread; false when the
    // viewer is no longer held or the monitor did not take it.
    bool ddcCi(const dez::IConfigurableViewer* viewer, bool write, std::uint8_t* block,
               std::uint8_t length);

    // The director's side.
    tk::posixvxm::ViewerInformation viewerInformation(const std::string& viewerName) override;
    tk::posixvxm::DeviceDescription deviceDescription(const std::string& connectionName) override;
    std::shared_ptr<tk::posixvxm::INazoViewerInterface>
    viewerInterface(const void* viewerHandle) override;
    std::unique_ptr<tk::posixvxm::ViewerConfiguration>
    newViewerConfiguration(const std::string& viewerName) override;
    sys::EventTemplate<NazoViewerProviderEvent>::Source& nazoEvents() override {
        return nazoEvents_;
    }

    void handle(const sys::EventTemplate<dez::ViewerProviderEvent>::Source* source,
                const dez::ViewerProviderEvent& event) override;
    void handle(const sys::EventTemplate<NazoViewerProviderEvent>::Source* source,
                const NazoViewerProviderEvent& event) override;
    void handle(const sys::EventTemplate<NazoViewerEvent>::Source* source,
                const NazoViewerEvent& event) override;
    // Suspend only: returns once the viewer manager has handled it.
    void handle(const sys::EventTemplate<sys::PowerChangeEvent>::Source* source,
                const sys::PowerChangeEvent& event) override;

private:
    ViewerProviderEngine& providerEngine();
    void run(ViewerProviderCommand& command);
    void requireViewer(const dez::IConfigurableViewer* viewer, const char* operation) const;
    void requireResult(bool found, const char* operation) const;

    sys::EventTemplate<NazoViewerProviderEvent>::Source nazoEvents_;
    sys::CriticalSection callLock_;
};

// The director's assembly of the viewers: the viewer factory with its missing-device policies,
// the viewer manager factory and the provider over them.
struct ViewerProviderParameters {
    NazoControlFactory* controls = nullptr;
    NazoLocator* locator = nullptr;
    DevicePowerControl* powerControl = nullptr;
    std::int32_t viewerLimit = 14;
    sys::EventTemplate<sys::PowerChangeEvent>::Source* powerSource = nullptr;
    sys::option::DataStore* managerStore = nullptr;
    bool osDoesNotSupportRotatedResolutions = false;
    bool forceDisplaysOn = false;
    sys::option::DataStore* viewerStore = nullptr;
    sys::option::DataStore* persistentDisplayStore = nullptr;
    sys::option::DataStore* deviceStore = nullptr;
    ModeFilter modeFilter;
};
// Throws InternalError when the device manager's three interfaces or the power source are
// missing.
std::unique_ptr<ViewerProviderController>
createViewerProvider(const ViewerProviderParameters& parameters);

} // namespace vx::viewer::nazo
