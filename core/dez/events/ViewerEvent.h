#pragma once
// What a viewer tells or asks the source it is joined to.

#include "core/dez/ViewerCapabilities.h"
#include "core/pixel/geometry/Rotation.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace vx::dez {

struct ViewerEvent {
    static constexpr std::int32_t RequestMode = 0;
    static constexpr std::int32_t RequestCanvas = 1;
    static constexpr std::int32_t NotifyViewerCapabilities = 2;
    static constexpr std::int32_t RequestState = 3;
    static constexpr std::int32_t RequestRotation = 4;

    std::int32_t kind = RequestMode;
    // Kinds 0 and 2.
    std::shared_ptr<IViewerCapabilities> capabilities;
    // Kind 4.
    sys::geometry::Rotation rotation = sys::geometry::Rotation::Rotate0;

    static ViewerEvent requestMode(std::shared_ptr<IViewerCapabilities> capabilities);
    static ViewerEvent requestCanvas();
    static ViewerEvent notifyViewerCapabilities(std::shared_ptr<IViewerCapabilities> capabilities);
    static ViewerEvent requestState();
    static ViewerEvent requestRotation(sys::geometry::Rotation rotation);
};

std::string viewerEventKindName(std::int32_t kind);
// "Preferred mode: <mode> Supported modes: <modes>".
std::string capabilitiesText(const IViewerCapabilities& capabilities);
// "ViewerEvent: " and the kind's name, then the capabilities when set, then the rotation of a
// "RequestRotation".
std::ostream& operator<<(std::ostream& stream, const ViewerEvent& event);
std::string viewerEventText(const ViewerEvent& event);

} // namespace vx::dez
