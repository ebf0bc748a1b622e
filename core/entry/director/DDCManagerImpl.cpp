/*
 * Carries DDC/CI transfers to the monitor that shows a virtual display. The helper leads from the
 * display's source to a viewer, and the viewer's DDC device does the transfer through a fixed-size
 * block rather than the caller's buffer.
 */
#include "core/entry/director/DDCManagerImpl.h"

#include "core/entry/desktop/IVirtualDisplay.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vx::tk::posixvxm {

namespace ddc_manager {

// The request block: zeroed, then the first bytes of the caller's buffer.
struct Request {
    std::array<std::uint8_t, DDCManagerImpl::BlockSize> block{};
    DdcCiRequest request;

    Request(const std::uint8_t* buffer, std::uint32_t size) {
        // A longer request is cut to BlockSize without an error.
        request.length = std::min(size, DDCManagerImpl::BlockSize);
        if (buffer != nullptr && request.length != 0)
            std::memcpy(block.data(), buffer, request.length);
        // Points into this same object, so a Request must not be copied: the copy would refer to
        // the first one's bytes.
        request.block = block.data();
    }
};

} // namespace ddc_manager

// The helper is neither owned nor checked for null, so it must outlive the manager.
DDCManagerImpl::DDCManagerImpl(ISourceViewerAssociationHelper* helper)
    : sys::Identity("DDCManagerImpl", nullptr), sys::Logger::Logged("DDCManagerImpl"),
      helper_(helper) {}

std::unique_ptr<DDCManager> createDdcManager(ISourceViewerAssociationHelper* helper) {
    return std::make_unique<DDCManagerImpl>(helper);
}

bool DDCManagerImpl::write(IVirtualDisplay& display, std::uint8_t* buffer, std::uint32_t size) {
    // Held until the transfer ends, since the device pointer comes from this viewer.
    const std::shared_ptr<INazoViewerInterface> viewer =
        helper_->viewerInterfaceFor(&display.getSource());
    IDdcCiDisplayDevice* device = viewer ? viewer->ddcDevice() : nullptr;
    if (device == nullptr) {
        VX_LOG(sys::Logger::Debug) << "DDC/CI write: no monitor shows the display";
        return false;
    }
    ddc_manager::Request request(buffer, size);
    return device->ddcCiWrite(request.request);
}

// The block given to the device starts with the caller's bytes, and the result is copied back over
// them. A failed read leaves the caller's buffer unchanged.
bool DDCManagerImpl::read(IVirtualDisplay& display, std::uint8_t* buffer, std::uint32_t size) {
    const std::shared_ptr<INazoViewerInterface> viewer =
        helper_->viewerInterfaceFor(&display.getSource());
    IDdcCiDisplayDevice* device = viewer ? viewer->ddcDevice() : nullptr;
    if (device == nullptr) {
        VX_LOG(sys::Logger::Debug) << "DDC/CI read: no monitor shows the display";
        return false;
    }
    ddc_manager::Request request(buffer, size);
    if (!device->ddcCiRead(request.request))
        return false;
    if (buffer != nullptr)
        std::memcpy(buffer, request.block.data(), request.request.length);
    return true;
}

} // namespace vx::tk::posixvxm
