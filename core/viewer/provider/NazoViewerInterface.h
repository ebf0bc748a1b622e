#pragma once
// A handle on one viewer for components outside the viewers: questions go through the provider
// (and so run on its thread); the monitor's DDC/CI channel is reached directly. Relays the
// viewer's rotation, capability and mode-restriction events as update events. Must not be used
// after its viewer has gone (the "ViewerNotAvailable" event tells).

#include "core/entry/director/DisplayViewerProvider.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/viewer/viewer/INazoViewer.h"
#include "core/viewer/viewer/NazoViewerEvent.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::viewer::nazo {

class ViewerProviderController;

struct NazoViewerUpdateEvent {
    enum Kind : std::int32_t { RotationChanged = 0, CapabilitiesChanged = 1, ModeRestricted = 2 };
    std::int32_t kind = RotationChanged;
    std::int32_t mode[4] = {0, 0, 0, 0};
    std::string text;
    std::string secondText;
};

class NazoViewerInterfaceImpl : public tk::posixvxm::INazoViewerInterface,
                                public tk::posixvxm::IDdcCiDisplayDevice,
                                public sys::EventTemplate<NazoViewerUpdateEvent>::Source,
                                public sys::EventTemplate<NazoViewerEvent>::Handler {
public:
    // The viewer is named, never held: it may go at any time on the provider's thread, and every
    // call reaches it there, through the controller, only while the manager still holds it.
    NazoViewerInterfaceImpl(ViewerProviderController& controller,
                            const dez::IConfigurableViewer* viewer, const INazoViewer* eventSource,
                            bool persistent);
    ~NazoViewerInterfaceImpl() override;

    std::int32_t getRotation();
    std::int32_t getRequestedRotation();
    std::shared_ptr<dez::IViewerCapabilities> getCapabilities();
    void applyViewerConfiguration(const ViewerConfiguration& configuration);
    std::unique_ptr<ViewerConfiguration> createViewerConfiguration();
    ViewerDescription describe();
    bool isPersistentDisplay() const { return persistent_; }

    tk::posixvxm::IDdcCiDisplayDevice* ddcDevice() override { return this; }
    bool ddcCiWrite(tk::posixvxm::DdcCiRequest& request) override;
    bool ddcCiRead(tk::posixvxm::DdcCiRequest& request) override;

    void handle(const sys::EventTemplate<NazoViewerEvent>::Source* source,
                const NazoViewerEvent& event) override;

private:
    ViewerProviderController& controller_;
    const dez::IConfigurableViewer* const viewer_;
    // The viewer as its events name it.
    const INazoViewer* const eventSource_;
    const bool persistent_;
};

} // namespace vx::viewer::nazo
