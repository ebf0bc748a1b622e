/*
 * Forwards questions and DDC/CI blocks for one viewer to the provider's controller, and turns that
 * viewer's events into update events for its own listeners. The viewer is known by two pointers,
 * one to name it in calls and one to recognise it in events; neither is dereferenced here. The
 * object listens to the controller from construction to destruction, so the controller must
 * outlive it.
 */
#include "core/viewer/provider/NazoViewerInterface.h"

#include "core/viewer/device/NazoControl.h"
#include "core/viewer/provider/ViewerProviderController.h"

#include <algorithm>

namespace vx::viewer::nazo {

namespace {
// DDC/CI requests fit one 64-byte block; a longer length is cut to it.
std::uint8_t requestLength(const tk::posixvxm::DdcCiRequest& request) {
    // The cut comes before the narrowing: a length of 300 becomes 64, whereas casting it directly
    // would leave 44.
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(request.length, 64));
}
} // namespace

NazoViewerInterfaceImpl::NazoViewerInterfaceImpl(ViewerProviderController& controller,
                                                 const dez::IConfigurableViewer* viewer,
                                                 const INazoViewer* eventSource, bool persistent)
    : controller_(controller), viewer_(viewer), eventSource_(eventSource), persistent_(persistent) {
    // Registering comes last, when the fields that handle uses are already set. The qualified name
    // selects the controller's source of viewer events.
    controller_.sys::EventTemplate<NazoViewerEvent>::Source::addHandler(this);
}

NazoViewerInterfaceImpl::~NazoViewerInterfaceImpl() {
    // Without this the controller would keep notifying a destroyed handler.
    controller_.sys::EventTemplate<NazoViewerEvent>::Source::removeHandler(this);
}

std::int32_t NazoViewerInterfaceImpl::getRotation() {
    return controller_.getViewerRotation(viewer_);
}

std::int32_t NazoViewerInterfaceImpl::getRequestedRotation() {
    return controller_.getViewerRequestedRotation(viewer_);
}

std::shared_ptr<dez::IViewerCapabilities> NazoViewerInterfaceImpl::getCapabilities() {
    return controller_.getViewerCapabilities(viewer_);
}

void NazoViewerInterfaceImpl::applyViewerConfiguration(const ViewerConfiguration& configuration) {
    controller_.applyViewerConfiguration(viewer_, configuration);
}

std::unique_ptr<ViewerConfiguration> NazoViewerInterfaceImpl::createViewerConfiguration() {
    return controller_.createViewerConfiguration(viewer_);
}

ViewerDescription NazoViewerInterfaceImpl::describe() {
    return controller_.describeViewer(viewer_);
}

bool NazoViewerInterfaceImpl::ddcCiWrite(tk::posixvxm::DdcCiRequest& request) {
    if (request.block == nullptr)
        return false;
    return controller_.ddcCi(viewer_, true, request.block, requestLength(request));
}

// Uses the same controller call as ddcCiWrite with the direction flag false. The caller's block is
// passed on directly, and the request's length field is not changed, even when the length was cut.
bool NazoViewerInterfaceImpl::ddcCiRead(tk::posixvxm::DdcCiRequest& request) {
    if (request.block == nullptr)
        return false;
    return controller_.ddcCi(viewer_, false, request.block, requestLength(request));
}

void NazoViewerInterfaceImpl::handle(const sys::EventTemplate<NazoViewerEvent>::Source*,
                                     const NazoViewerEvent& event) {
    // Compares addresses only, so events of other viewers are dropped without touching any viewer.
    if (event.viewer != eventSource_)
        return;
    NazoViewerUpdateEvent update;
    switch (event.kind) {
    case NazoViewerEvent::RotationChanged:
        update.kind = NazoViewerUpdateEvent::RotationChanged;
        break;
    case NazoViewerEvent::CapabilitiesChanged:
        update.kind = NazoViewerUpdateEvent::CapabilitiesChanged;
        break;
    case NazoViewerEvent::MonitorModeRestricted:
        update.kind = NazoViewerUpdateEvent::ModeRestricted;
        // Copies the whole source array, which must therefore fit the four elements of
        // update.mode. The mode and both texts are filled for this kind only; the other updates
        // carry zeros and empty texts.
        std::copy(std::begin(event.mode), std::end(event.mode), update.mode);
        update.text = event.text;
        update.secondText = event.secondText;
        break;
    default:
        // Kinds without a counterpart end here, so listeners are not sent an update with the
        // default kind, RotationChanged.
        return;
    }
    notify(update);
}

} // namespace vx::viewer::nazo
