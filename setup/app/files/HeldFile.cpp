/*
 * Owns one handle from os::files::holdFile and closes it once, however the holder is moved,
 * assigned to or destroyed; the invalid handle marks a holder that has nothing to close.
 */
#include "setup/app/files/HeldFile.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/FileSystem.h"

#include <utility>

namespace vx::tk::installer {

namespace {

const sys::Logger::Logged& heldLog() {
    static const sys::Logger::Logged log("HeldFile");
    return log;
}

} // namespace

HeldFile::HeldFile(const std::wstring& path) : path_(path), handle_(os::files::holdFile(path)) {
    if (!held())
        VX_LOG_AT(heldLog(), sys::Logger::Error)
            << "cannot hold " << sys::wideText(path) << ": err=" << os::lastError();
}

HeldFile::~HeldFile() {
    release();
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, os::invalidHandle())) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    // Without this test, assigning a holder to itself would release the very handle it is meant to
    // keep.
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, os::invalidHandle());
    }
    return *this;
}

void HeldFile::release() {
    if (held() && !os::closeHandle(handle_))
        VX_LOG_AT(heldLog(), sys::Logger::Warn)
            << "releasing " << sys::wideText(path_) << " failed: err=" << os::lastError();
    // Reset even when closing failed, so a second release does nothing and no handle is closed
    // twice.
    handle_ = os::invalidHandle();
}

} // namespace vx::tk::installer
