#pragma once
// One virtual display of the core as the desktop manager sees it. Implemented by the display
// source; every operation may be called from any thread.

#include "core/entry/desktop/VirtualDisplayEvent.h"
#include "core/monitor/edid/Edid.h"
#include "core/monitor/modes/DisplayMode.h"
#include "core/pixel/geometry/Rect.h"
#include "core/pixel/geometry/Rotation.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/object/WeakIdentity.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::dez {
class IConfigurableSource;
}

namespace vx::tk::posixvxm {

// How the display's monitor is announced to the host; copied from the display's configuration.
struct DisplayDeviceInfo {
    // The connection name of the adapter's USB device.
    std::string devicePath;
    // The index of the adapter's output; -1 when the display's identifier names none.
    std::int32_t outputIndex = -1;
    std::uint32_t announcementValue = 0;
    std::array<std::uint8_t, 3> descriptor{};
    // The arrival of the adapter's bus device that the display's device was built on: the
    // display is told to the host under that arrival only, never under a later one of the same
    // name. Empty when the device is on no bus (a network display): the bus device of the
    // connection name stands in.
    sys::WeakIdentity arrival;
};

using DirtyRects = std::vector<sys::geometry::RectL>;

class IVirtualDisplay {
public:
    virtual ~IVirtualDisplay() = default;
    virtual sys::EventTemplate<VirtualDisplayEvent>::Source& getEventSource() = 0;
    virtual dez::IConfigurableSource& getSource() = 0;
    // The monitor description block: its length and up to 1024 bytes.
    virtual void getEdid(sys::Edid& edid) = 0;
    virtual void setMode(const sys::DisplayMode& mode) = 0;
    // Copies: the host asks from any of its threads at once.
    virtual sys::DisplayMode getMode() = 0;
    virtual sys::DisplayModes getModes() = 0;
    virtual void setRotation(sys::geometry::Rotation rotation) = 0;
    virtual void addSurface(std::uint64_t buffer, std::uint32_t surfaceId, std::uint32_t width,
                            std::uint32_t height, std::int32_t pitch, bool topDown) = 0;
    virtual void removeSurface(std::uint32_t surfaceId) = 0;
    virtual void flush() = 0;
    virtual void presentDirtyRects(std::uint32_t bufferIndex, const DirtyRects& rects) = 0;
    virtual void setStateOff() = 0;
    // False once the display's own thread has ended (it failed): it takes no frame any more.
    virtual bool isRunning() = 0;
    virtual void setStateOn() = 0;
    virtual DisplayDeviceInfo getDeviceInfo() = 0;
};

} // namespace vx::tk::posixvxm
