#pragma once
// What the director owns in place of the desktop manager singleton: every call and event goes to
// the singleton, which the director therefore never owns.

#include "core/entry/desktop/IDesktopManager.h"

#include <memory>

namespace vx::tk::WindowsDrivers::IndirectDisplay {

class VxidDesktopManagerPassThrough
    : public posixvxm::IDesktopManager,
      public sys::EventTemplate<posixvxm::VirtualDisplayEvent>::Handler {
public:
    bool displayAdded(posixvxm::IVirtualDisplay* display, std::uint32_t target) override;
    void displayRemoved(posixvxm::IVirtualDisplay* display) override;
    void handle(const sys::EventTemplate<posixvxm::VirtualDisplayEvent>::Source* source,
                const posixvxm::VirtualDisplayEvent& event) override;
};

std::unique_ptr<VxidDesktopManagerPassThrough> createDesktopManagerPassThrough();

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
