#pragma once
// The on-screen display's desktop and window through the platform layer.

#include "monitor-tools/osd/OsdWindow.h"
#include "os/LevelWindow.h"

namespace vx::app::trayui {

// The display's look: the dialog 280 with its level bar 1118 (and the icon 1116 in its icon
// control 1120), 229 of 255 opaque, corners rounded by 10-pixel ellipses, the background
// red 14, green 41, blue 50, a bar of 0 to 200 and the one-second timer 1.
os::levelwindow::LevelWindowStyle osdWindowStyle();

class OsOsdDesktop final : public IOsdDesktop {
public:
    bool displayOrigin(std::uint32_t deviceIndex, int& x, int& y) const override;
    bool taskbar(int& top, int& height) const override;
    std::unique_ptr<IOsdWindow> createWindow() override;
};

} // namespace vx::app::trayui
