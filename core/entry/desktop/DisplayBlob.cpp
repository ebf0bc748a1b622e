/*
 * Ties a display target to its virtual display, its USB device, a 16-byte connection value and an
 * optional flag raised when the blob is destroyed. The lock covers the value and the flag; the
 * device is held weakly, so a blob does not keep it alive.
 */
#include "core/entry/desktop/VxidDesktopManagerImpl.h"

#include "core/platform/usb/BusVxid.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"

namespace vx::tk::WindowsDrivers::IndirectDisplay {

VxidDesktopManagerImpl::DisplayBlob::DisplayBlob(std::uint32_t target,
                                                 posixvxm::IVirtualDisplay* display,
                                                 std::weak_ptr<sys::usb::DeviceVxid> device)
    : sys::Logger::Logged(""), target_(target), display_(display), device_(std::move(device)) {}

VxidDesktopManagerImpl::DisplayBlob::~DisplayBlob() {
    std::shared_ptr<sys::Flag> release;
    {
        // The pointer is copied under the lock and raised after it is freed, so raising never
        // happens with the lock held.
        sys::ScopedLock lock(lock_);
        release = release_;
    }
    if (release == nullptr)
        return;
    // An exception leaving a destructor would end the process.
    try {
        release->raise();
    } catch (...) {
        VX_LOG(sys::Logger::Error) << "the release flag of display " << target_
                                   << " could not be raised: " << sys::describeCurrentException();
    }
}

void* VxidDesktopManagerImpl::DisplayBlob::hostDevice() const {
    return sys::usb::BusVxid::instance().hostDeviceOf(device_);
}

std::array<std::uint8_t, 16> VxidDesktopManagerImpl::DisplayBlob::connectionValue() const {
    sys::ScopedLock lock(lock_);
    return connection_;
}

void VxidDesktopManagerImpl::DisplayBlob::setConnectionValue(
    const std::array<std::uint8_t, 16>& value) {
    sys::ScopedLock lock(lock_);
    connection_ = value;
}

void VxidDesktopManagerImpl::DisplayBlob::setReleaseFlag(std::shared_ptr<sys::Flag> flag) {
    sys::ScopedLock lock(lock_);
    // The first flag wins: a second one is reported and dropped, and destruction still raises the
    // first.
    if (release_ != nullptr) {
        VX_ASSERT_FAILED("no release flag given before");
        return;
    }
    release_ = std::move(flag);
}

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
