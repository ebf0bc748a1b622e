/*
 * Builds the events a viewer sends and turns them into text. The builders set the kind and, where
 * it has one, the payload; printing then puts the kind's name first and adds the payload that is
 * present. Rotation names come from the source event code, so both directions print them alike.
 */
#include "core/dez/events/ViewerEvent.h"

#include "core/dez/events/SourceEvent.h"
#include "core/sys/text/StringUtils.h"

#include <sstream>

namespace vx::dez {

ViewerEvent ViewerEvent::requestMode(std::shared_ptr<IViewerCapabilities> capabilities) {
    ViewerEvent event;
    event.kind = RequestMode;
    event.capabilities = std::move(capabilities);
    return event;
}

ViewerEvent ViewerEvent::requestCanvas() {
    ViewerEvent event;
    event.kind = RequestCanvas;
    return event;
}

// Carries the same payload as requestMode, so a receiver can tell the two apart by kind alone.
ViewerEvent
ViewerEvent::notifyViewerCapabilities(std::shared_ptr<IViewerCapabilities> capabilities) {
    ViewerEvent event;
    event.kind = NotifyViewerCapabilities;
    event.capabilities = std::move(capabilities);
    return event;
}

ViewerEvent ViewerEvent::requestState() {
    ViewerEvent event;
    event.kind = RequestState;
    return event;
}

ViewerEvent ViewerEvent::requestRotation(sys::geometry::Rotation rotation) {
    ViewerEvent event;
    event.kind = RequestRotation;
    event.rotation = rotation;
    return event;
}

std::string viewerEventKindName(std::int32_t kind) {
    // The order must follow the kind constants 0 to 4, and the count passed below must grow with
    // the table.
    static const char* const names[] = {"RequestMode", "RequestCanvas", "NotifyViewerCapabilities",
                                        "RequestState", "RequestRotation"};
    std::ostringstream stream;
    sys::writeSignedEnum(stream, 5, names, kind);
    return stream.str();
}

std::string capabilitiesText(const IViewerCapabilities& capabilities) {
    std::ostringstream stream;
    stream << "Preferred mode: " << capabilities.preferredMode()
           << " Supported modes: " << sys::DisplayModeList::toString(capabilities.modes());
    return stream.str();
}

std::ostream& operator<<(std::ostream& stream, const ViewerEvent& event) {
    stream << "ViewerEvent: " << viewerEventKindName(event.kind);
    // Tested by pointer and not by kind: a RequestMode built with empty capabilities prints its
    // name alone and nothing is dereferenced.
    if (event.capabilities)
        stream << " " << capabilitiesText(*event.capabilities);
    // The rotation has no empty value, so the kind decides. Without this test a RequestCanvas
    // would print the default rotation as if it had been asked for.
    if (event.kind == ViewerEvent::RequestRotation)
        stream << " " << rotationName(event.rotation);
    return stream;
}

std::string viewerEventText(const ViewerEvent& event) {
    std::ostringstream stream;
    stream << event;
    return stream.str();
}

} // namespace vx::dez
