#pragma once
// The on-screen display's desktop and window through the platform layer.

#include "monitor-tools/osd/OsdWindow.h"

namespace vx::app::trayui {

class OsOsdDesktop final : public IOsdDesktop {
public:
    bool displayOrigin(std::uint32_t deviceIndex, int& x, int& y) const override;
    bool taskbar(int& top, int& height) const override;
    std::unique_ptr<IOsdWindow> createWindow() override;
};

} // namespace vx::app::trayui
