#pragma once
// How a first-generation device window draws on its device: rectangles of surfaces at a
// quality, fills, on-device copies, page selection and flushing. Every operation forwards to the
// adapter only while the device is connected and otherwise does nothing (page choices are still
// remembered), so that the window keeps running across disconnections. Called with the device
// lock held (DeviceDrawAccess::lockDevice).

#include "core/pixel/geometry/Rect.h"
#include "core/pixel/surface/Surface.h"
#include "core/sys/object/Identity.h"
#include "core/sys/threads/CriticalSection.h"

#include <cstdint>

namespace vx::nazo {

struct DrawPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

class DeviceDraw {
public:
    virtual ~DeviceDraw() = default;
    // The colour is 24-bit RGB.
    virtual void fillRect(const sys::geometry::RectL& rect, std::uint32_t colour) = 0;
    // The low byte of the quality is the drawing quality.
    virtual void drawSurface(const sys::geometry::RectL& rect, const sys::Surface& surface,
                             std::uint32_t quality) = 0;
    virtual void selectDrawPage(std::int32_t page) = 0;
    virtual void showPage(std::int32_t page, std::uint32_t flags) = 0;
    // {0, 0, active pixels, active lines} of the current mode.
    virtual sys::geometry::RectL getScreenSize() = 0;
    virtual std::int32_t getPageCount() = 0;
    virtual std::int32_t getDrawPage() = 0;
    virtual std::int32_t getShownPage() = 0;
    virtual void syncDrawing(bool sync, bool endOfFrame) = 0;
    virtual bool getDrawFlag() const = 0;
    // A source page of -1 is the draw page.
    virtual void copyRect(const sys::geometry::RectL& rect, DrawPoint source,
                          std::int32_t sourcePage) = 0;
};

// The device lock, held until the record goes, and the drawing part of the locked device.
class LockedDevice {
public:
    LockedDevice(sys::CriticalSection& lock, DeviceDraw& device) : lock_(&lock), device_(&device) {
        lock_->lock();
    }
    LockedDevice(LockedDevice&& other) noexcept : lock_(other.lock_), device_(other.device_) {
        other.lock_ = nullptr;
    }
    LockedDevice(const LockedDevice&) = delete;
    LockedDevice& operator=(const LockedDevice&) = delete;
    LockedDevice& operator=(LockedDevice&&) = delete;
    ~LockedDevice() {
        if (lock_)
            lock_->unlock();
    }
    DeviceDraw& device() const { return *device_; }

private:
    sys::CriticalSection* lock_;
    DeviceDraw* device_;
};

class DeviceDrawAccess : public virtual sys::Identity {
public:
    ~DeviceDrawAccess() override = default;
    virtual LockedDevice lockDevice() = 0;
};

} // namespace vx::nazo
