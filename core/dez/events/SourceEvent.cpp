/*
 * Builds the events a source sends and turns them into text. The builders start from a default
 * event and set what their kind needs, so the other fields keep their defaults. Printing goes the
 * other way: the kind selects which payload follows its name. Kind and rotation names share one
 * table lookup, which needs the table order to match the enumerator values.
 */
#include "core/dez/events/SourceEvent.h"

#include "core/sys/text/StringUtils.h"

#include <sstream>

namespace vx::dez {

namespace sourceEvent {

// Values index names from zero, so count must equal the table's length. Kind 1 gives "NotifyMode";
// kind 7 gives "Unknown Enumerator Value (7)".
std::string enumText(std::int32_t value, std::size_t count, const char* const* names) {
    std::ostringstream stream;
    sys::writeSignedEnum(stream, count, names, value);
    return stream.str();
}

} // namespace sourceEvent

// The default kind is already RequestViewerCapabilities, so nothing is set here; another default
// in the struct would change this event.
SourceEvent SourceEvent::requestViewerCapabilities() {
    return SourceEvent{};
}

SourceEvent SourceEvent::notifyMode(const sys::DisplayMode& mode, const SourcePoint& position) {
    SourceEvent event;
    event.kind = NotifyMode;
    event.mode = mode;
    event.position = position;
    return event;
}

SourceEvent SourceEvent::notifyCanvas(std::shared_ptr<IViewerCanvas> canvas) {
    SourceEvent event;
    event.kind = NotifyCanvas;
    // The event shares ownership, so the canvas lives at least as long as a copy of the event.
    event.canvas = std::move(canvas);
    return event;
}

SourceEvent SourceEvent::notifyState(const State& state) {
    SourceEvent event;
    event.kind = NotifyState;
    event.state = state;
    return event;
}

SourceEvent SourceEvent::notifyRotation(sys::geometry::Rotation rotation, std::int32_t detail) {
    SourceEvent event;
    event.kind = NotifyRotation;
    event.rotation = rotation;
    event.rotationDetail = detail;
    return event;
}

std::string sourceEventKindName(std::int32_t kind) {
    static const char* const names[] = {"RequestViewerCapabilities", "NotifyMode", "NotifyCanvas",
                                        "NotifyState", "NotifyRotation"};
    return sourceEvent::enumText(kind, 5, names);
}

std::string rotationName(sys::geometry::Rotation rotation) {
    return sourceEvent::enumText(static_cast<std::int32_t>(rotation), sys::geometry::rotationCount,
                                 sys::geometry::rotationTexts.data());
}

std::ostream& operator<<(std::ostream& stream, const SourceEvent& event) {
    stream << sourceEventKindName(event.kind);
    switch (event.kind) {
    case SourceEvent::NotifyMode:
        return stream << ", mode: " << event.mode << " " << event.position.x << ","
                      << event.position.y;
    case SourceEvent::NotifyCanvas:
        return stream << ", canvas: "
                      << sys::formatString("%p", static_cast<void*>(event.canvas.get()));
    case SourceEvent::NotifyState:
        stream << ", state: ";
        return printViewerState(stream, event.state);
    case SourceEvent::NotifyRotation:
        return stream << ", rotation: " << rotationName(event.rotation);
    // RequestViewerCapabilities has no payload and an unknown kind has none to select, so both end
    // after the name.
    default:
        return stream;
    }
}

} // namespace vx::dez
