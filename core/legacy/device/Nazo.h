#pragma once
// The one interface through which the device manager drives a first-generation display adapter
// or a network display: modes, blanking, EDID and monitor access, drawing into the adapter's
// pages, page flipping and flushing. Calls for one device come from one thread at a time.

#include "core/legacy/device/NazoRaw.h"
#include "core/legacy/links/IDeviceI2c.h"
#include "core/monitor/timing/VideoTiming.h"

#include <cstdint>

namespace vx::sys {
class Surface;
}

namespace vx::nazo {

struct NazoRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct NazoPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct MonitorProbe {
    std::uint8_t ok = 0;
    std::uint8_t present = 0;
    std::uint8_t value = 0;
};

class Nazo : public IDeviceI2c {
public:
    ~Nazo() override = default;

    virtual sys::VideoMode getMode() const = 0;
    virtual void setMode(const sys::VideoMode& mode) = 0;
    virtual bool isModeSupported(const sys::VideoMode& mode) = 0;
    virtual MonitorProbe probeMonitor() = 0;
    virtual bool readEdid(EdidBuffer& out) = 0;
    virtual void setBlankingMode(BlankingMode mode) = 0;
    virtual void setLineCopy(std::uint8_t on) = 0;
    virtual void enableCache() = 0;
    virtual void disableCache() = 0;
    virtual void setRenderMode(std::uint32_t kind, std::int32_t flags) = 0;
    virtual void drawSurface(const NazoRect& destination, const sys::Surface& source,
                             std::uint8_t quality) = 0;
    virtual void fillRect565(const NazoRect& rect, std::uint16_t colour) = 0;
    virtual void copyRect(const NazoRect& destination, NazoPoint source,
                          std::int32_t sourcePage) = 0;
    virtual void fillRectRgb(const NazoRect& rect, std::uint32_t rgb) = 0;
    virtual bool flush(bool sync, bool endOfFrame) = 0;
    virtual bool isIdle() = 0;
    // True when the device's link was closed because the device left: its calls fail since then
    // as expected, not by a fault. Devices whose links are not closed by removal never are.
    virtual bool closedByRemoval() const { return false; }
    virtual std::int32_t pageCount() const = 0;
    virtual void setDrawPage(std::int32_t page) = 0;
    virtual std::int32_t drawPage() const = 0;
    virtual void setDisplayPage(std::int32_t page, std::uint32_t flags) = 0;
    virtual std::int32_t displayPage() const = 0;
    virtual std::uint32_t readDeviceChecksum() = 0;
    virtual bool verifyDisplayedFrame(std::uint32_t& host, std::uint32_t& device) = 0;
    virtual std::uint32_t deviceKind() const = 0;
};

} // namespace vx::nazo
