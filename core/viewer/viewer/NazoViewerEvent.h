#pragma once
// What a viewer tells the viewer manager, the provider and the per-viewer interfaces. Raised on
// the viewer-provider thread.

#include <cstdint>
#include <string>

namespace vx::viewer::nazo {

class INazoViewer;

struct NazoViewerEvent {
    enum Kind : std::int32_t {
        ViewerAvailable = 0,
        ViewerNotAvailable = 1,
        RotationChanged = 2,
        CapabilitiesChanged = 3,
        ContentHintChanged = 4,
        MonitorModeRestricted = 5,
    };
    std::int32_t kind = ViewerAvailable;
    INazoViewer* viewer = nullptr;
    std::uint8_t reserved[2] = {0, 0};
    // Kind 5: the restricted mode as the desktop sees it.
    std::int32_t mode[4] = {0, 0, 0, 0};
    std::string text;
    // Kind 5: the monitor on another acquired output of the same adapter, when there is one.
    std::string secondText;

    // "ViewerAvailable" ... "MonitorModeRestricted", else "UNKNOWN".
    static const char* name(std::int32_t kind);
};

} // namespace vx::viewer::nazo
