// Windows that lie on no attached display (left behind by a display that went away) are moved
// to the origin, where the primary display always is.

#include "setup/support/display/Win32DesktopApiStdImpl.h"

#include "setup/support/display/WinDesktopExecutionStrategy.h"

#include <cstdint>
#include <vector>

namespace vx::sys::display {

namespace {

// The fields are 64 bits wide so that x + width cannot overflow for a display near the end of the
// 32-bit range.
struct OffscreenArea {
    std::int64_t x;
    std::int64_t y;
    std::int64_t width;
    std::int64_t height;
};

// The comparisons are strict, so a shared edge is no meeting: a window starting at x 1920 is off a
// display that spans 0 to 1920. An overlap of one pixel is enough.
bool offscreenMeets(const OffscreenArea& window, const OffscreenArea& display) {
    return window.x + window.width > display.x && window.x < display.x + display.width &&
           window.y + window.height > display.y && window.y < display.y + display.height;
}

void offscreenRecover(os::window::WindowHandle window, const std::vector<OffscreenArea>& displays,
                      const Logger::Logged& log) {
    if (window == nullptr || !os::display::isWindowVisible(window))
        return;
    os::display::WindowPlacement placement;
    if (!os::display::getWindowPlacement(window, placement)) {
        VX_LOG_AT(log, Logger::Debug) << "a window's placement is unreadable; it stays";
        return;
    }
    // Ordering the corners keeps the width and height of the area from being negative.
    const std::int64_t left = std::min(placement.left, placement.right);
    const std::int64_t top = std::min(placement.top, placement.bottom);
    const OffscreenArea area{left, top,
                             std::int64_t(std::max(placement.left, placement.right)) - left,
                             std::int64_t(std::max(placement.top, placement.bottom)) - top};
    for (const OffscreenArea& display : displays) {
        if (offscreenMeets(area, display))
            return;
    }
    // The size has to be taken before left and top are cleared: a window from 3000,200 to 3800,800
    // becomes 0,0 to 800,600.
    placement.right = placement.right - placement.left;
    placement.bottom = placement.bottom - placement.top;
    placement.left = 0;
    placement.top = 0;
    bool placed = true;
    if (placement.showCmd == os::display::ShowMaximized) {
        // Restored first, so that the normal rectangle takes effect, then maximized again on
        // the display it now lies on.
        placement.showCmd = os::display::ShowNormal;
        placed = os::display::setWindowPlacement(window, placement);
        placement.showCmd = os::display::ShowMaximized;
    }
    // The call stands left of the && so that it runs even when the restoring step before it has
    // failed.
    placed = os::display::setWindowPlacement(window, placement) && placed;
    if (!placed)
        VX_LOG_AT(log, Logger::Debug) << "a window off the screen could not be moved";
}

} // namespace

int Win32DesktopApiStdImpl::recoverOffscreenWindows() {
    // The strategy is declared after the interface and so destroyed before it, which lets it
    // remove its handler while the interface still exists.
    const std::unique_ptr<IWin32DesktopApi> api = createWin32DesktopApi(nullptr);
    WinDesktopExecutionStrategy strategy(*api);
    DesktopInternalModel registryModel("");
    std::vector<OffscreenArea> displays;
    {
        DesktopInternalModel currentModel("");
        // An exception from load, such as the one for a missing primary display, leaves this
        // method before a window has been touched. The current model is needed only as an argument
        // and is dropped at once.
        strategy.load(registryModel, currentModel);
    }
    // These rectangles come from the model loaded with the registry preferred, so stored positions
    // take precedence over the current ones.
    for (const IDisplayRect* rect : registryModel.attachedDisplayRects()) {
        const DisplaySize size = rect->size();
        const DisplayPosition position = rect->position();
        displays.push_back({position.x, position.y, size.width, size.height});
    }
    for (const os::window::WindowHandle window : os::display::topLevelWindows())
        offscreenRecover(window, displays, *this);
    return 0;
}

} // namespace vx::sys::display
