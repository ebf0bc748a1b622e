// The drawing, bus and window parts of the first-generation device.

#include "core/dez/device/CanvasViewerControl.h"
#include "core/dez/update/window/DeviceWindow.h"
#include "core/manager/legacy/DeviceRaw.h"
#include "core/manager/legacy/DeviceWindowOrig.h"
#include "core/manager/legacy/Vx2QualityPolicy.h"
#include "core/sys/engines/CommandQueue.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/time/StopWatchClock.h"

#include <cstring>

namespace vx::nazo {

namespace {
NazoRect nazoRectOf(const sys::geometry::RectL& r) {
    return {r.x, r.y, r.width, r.height};
}
} // namespace

// Asks for a connection first, then draws only if the device is already connected and running.
// Otherwise the fill is dropped without telling the caller.
void DeviceRaw::fillRect(const sys::geometry::RectL& rect, std::uint32_t colour) {
    sys::ScopedLock guard(lock_);
    wantOpen();
    guarded([&](Nazo& facade) { facade.fillRectRgb(nazoRectOf(rect), colour); });
}

void DeviceRaw::drawSurface(const sys::geometry::RectL& rect, const sys::Surface& surface,
                            std::uint32_t quality) {
    sys::ScopedLock guard(lock_);
    wantOpen();
    try {
        guarded([&](Nazo& facade) {
            facade.drawSurface(nazoRectOf(rect), surface, static_cast<std::uint8_t>(quality));
        });
    } catch (...) {
        // guarded absorbs facade errors, so what arrives here is some other exception. It is
        // logged with the device name and passed on, leaving the caller to decide about the frame.
        VX_LOG(sys::Logger::Error)
            << "drawing on " << name_ << " failed: " << sys::describeCurrentException();
        throw;
    }
}

void DeviceRaw::selectDrawPage(std::int32_t page) {
    sys::ScopedLock guard(lock_);
    wantOpen();
    guarded([&](Nazo& facade) { facade.setDrawPage(page); });
    // The page is remembered even when no facade took the call, so getDrawPage stays consistent
    // for the window and a facade opened later can be given it.
    drawPage_ = page;
}

void DeviceRaw::showPage(std::int32_t page, std::uint32_t flags) {
    sys::ScopedLock guard(lock_);
    wantOpen();
    guarded([&](Nazo& facade) { facade.setDisplayPage(page, flags); });
    shownPage_ = page;
}

// Uses the active pixels of the current mode, so a mode of 1920 by 1080 gives {0, 0, 1920, 1080}.
sys::geometry::RectL DeviceRaw::getScreenSize() {
    const sys::VideoMode mode = getCurrentMode();
    return {0, 0, mode.horizontal.active, mode.vertical.active};
}

std::int32_t DeviceRaw::getPageCount() {
    sys::ScopedLock guard(lock_);
    return pageCount_;
}

std::int32_t DeviceRaw::getDrawPage() {
    sys::ScopedLock guard(lock_);
    return drawPage_;
}

std::int32_t DeviceRaw::getShownPage() {
    sys::ScopedLock guard(lock_);
    return shownPage_;
}

// Unlike the drawing calls this one does not ask for a connection: without a running facade the
// flush is simply skipped.
void DeviceRaw::syncDrawing(bool sync, bool endOfFrame) {
    sys::ScopedLock guard(lock_);
    guarded([&](Nazo& facade) { facade.flush(sync, endOfFrame); });
}

void DeviceRaw::copyRect(const sys::geometry::RectL& rect, DrawPoint source,
                         std::int32_t sourcePage) {
    sys::ScopedLock guard(lock_);
    wantOpen();
    guarded([&](Nazo& facade) {
        facade.copyRect(nazoRectOf(rect), {source.x, source.y}, sourcePage);
    });
}

bool DeviceRaw::readI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) {
    sys::ScopedLock guard(lock_);
    wantOpen();
    // Stays false when guarded does not reach the facade or the facade fails, so a device that is
    // not connected reads as a failed transfer.
    bool done = false;
    guarded([&](Nazo& facade) { done = facade.readI2c(address, buffer); });
    return done;
}

bool DeviceRaw::writeI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) {
    sys::ScopedLock guard(lock_);
    wantOpen();
    bool done = false;
    guarded([&](Nazo& facade) { done = facade.writeI2c(address, buffer); });
    return done;
}

bool DeviceRaw::ddcCiWrite(std::uint8_t* buffer, std::uint8_t length) {
    if (!buffer)
        return false;
    // writeI2c takes a vector it may change, so the bytes are copied and the caller's buffer stays
    // as it was.
    std::vector<std::uint8_t> bytes(buffer, buffer + length);
    return writeI2c(DdcCiWriteAddress, bytes);
}

bool DeviceRaw::ddcCiRead(std::uint8_t* buffer, std::uint8_t length) {
    if (!buffer)
        return false;
    std::vector<std::uint8_t> bytes(length, 0);
    if (!readI2c(DdcCiReadAddress, bytes))
        return false;
    // Copies no more than the caller's length, nor more than the vector holds after the read. With
    // length 8 and 5 bytes left in the vector, 5 are copied. A failed read leaves the caller's
    // buffer untouched.
    std::memcpy(buffer, bytes.data(), std::min<std::size_t>(bytes.size(), length));
    return true;
}

dez::update::ICanvasViewer& DeviceRaw::getDeviceWindow() {
    std::lock_guard guard(windowLock_);
    if (!deviceWindow_) {
        // Built on the first call only; later calls return the same control.
        auto policy =
            std::make_unique<Vx2QualityPolicy>(this, nullptr, sys::StopWatchClock::instance());
        auto strategy = std::make_unique<DeviceWindowOrig>(
            *this, static_cast<RenderControlSource&>(*this), *surfaceFactory_, std::move(policy),
            this, sys::StopWatchClock::instance());
        deviceWindow_ = std::make_unique<dez::update::DeviceWindow>(
            std::move(strategy), std::make_unique<sys::NullCommandQueue>());
        // The control is given the window's address, so the window has to exist first.
        canvasControl_ = std::make_unique<vx3::device::CanvasViewerControl>(deviceWindow_.get());
    }
    return *canvasControl_;
}

} // namespace vx::nazo
