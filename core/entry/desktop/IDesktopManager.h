#pragma once
// The desktop manager as the director's source provider sees it (displays added and removed),
// and as the entry slots see it (the host's frame, mode, surface, state and DDC calls).

#include "core/entry/HostTables.h"
#include "core/entry/desktop/IVirtualDisplay.h"

#include <cstdint>

namespace vx::tk::posixvxm {

class IDesktopManager {
public:
    virtual ~IDesktopManager() = default;
    virtual bool displayAdded(IVirtualDisplay* display, std::uint32_t target) = 0;
    virtual void displayRemoved(IVirtualDisplay* display) = 0;
};

} // namespace vx::tk::posixvxm

namespace vx::tk::WindowsDrivers::IndirectDisplay {

class IVxidDesktopManager : public posixvxm::IDesktopManager {
public:
    virtual void setHostCallbacks(const _MUXCOREDDI_MONITOR* entries) = 0;
    virtual std::int32_t setDisplayReady(std::uint32_t target) = 0;
    virtual std::int32_t acquireBuffer(std::uint32_t target, std::uint32_t* bufferIndex) = 0;
    virtual void presentBuffer(std::uint32_t target, std::uint32_t bufferIndex,
                               posixvxm::DirtyRects rects) = 0;
    virtual void assignSurface(std::uint32_t target, void* surface, std::uint32_t surfaceId,
                               std::uint32_t width, std::uint32_t height, std::uint32_t pitch) = 0;
    virtual void releaseSurface(std::uint32_t target, std::uint32_t surfaceId) = 0;
    virtual void flush(std::uint32_t target) = 0;
    virtual void setMode(std::uint32_t target, const sys::DisplayMode* mode) = 0;
    virtual void getEdid(std::uint32_t target, std::uint32_t* size, std::uint8_t* buffer) = 0;
    // A copy of the display's modes, taken while the display is held; empty for an unknown
    // target.
    virtual sys::DisplayModes getModes(std::uint32_t target) = 0;
    virtual void setDisplayState(std::uint32_t target, bool on) = 0;
    virtual bool ddcWrite(std::uint32_t target, std::uint32_t logged, std::uint32_t size,
                          std::uint8_t* buffer) = 0;
    virtual bool ddcRead(std::uint32_t target, std::uint32_t logged, std::uint32_t size,
                         std::uint8_t* buffer) = 0;
};

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
