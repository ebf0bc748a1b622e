/*
 * Forwards additions, removals and events to the desktop manager singleton, looking it up on each
 * call and keeping no state of its own.
 */
#include "core/entry/desktop/VxidDesktopManagerPassThrough.h"

#include "core/entry/desktop/VxidDesktopManagerImpl.h"

namespace vx::tk::WindowsDrivers::IndirectDisplay {

bool VxidDesktopManagerPassThrough::displayAdded(posixvxm::IVirtualDisplay* display,
                                                 std::uint32_t target) {
    return VxidDesktopManagerImpl::instance().displayAdded(display, target);
}

void VxidDesktopManagerPassThrough::displayRemoved(posixvxm::IVirtualDisplay* display) {
    VxidDesktopManagerImpl::instance().displayRemoved(display);
}

// The singleton subscribes itself when a display is added, so those events do not pass through
// here; this serves sources that have this object as their handler.
void VxidDesktopManagerPassThrough::handle(
    const sys::EventTemplate<posixvxm::VirtualDisplayEvent>::Source* source,
    const posixvxm::VirtualDisplayEvent& event) {
    VxidDesktopManagerImpl::instance().handle(source, event);
}

// The caller owns the result; destroying it leaves the registered displays alone.
std::unique_ptr<VxidDesktopManagerPassThrough> createDesktopManagerPassThrough() {
    return std::make_unique<VxidDesktopManagerPassThrough>();
}

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
