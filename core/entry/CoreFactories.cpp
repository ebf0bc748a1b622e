// The factories of the parts that the core's start builds: the display director and the
// filtering Plug and Play manager. A test program links hooks in their place
// (core/entry/tests/CoreFactoryHooks.h); the deliverable carries these alone.
#include "core/entry/Director.h"
#include "core/entry/PnpManagerFactory.h"
#include "core/entry/director/DirectorImpl.h"
#include "core/platform/pnp/Win32PnPFilteringEventManager.h"

namespace vx::tk {

namespace posixvxm {

std::unique_ptr<Director> createDirector(std::int32_t viewerLimit,
                                         sys::PowerChangeNotifierHub* powerHub,
                                         sys::MessageQueue* messageQueue) {
    return createDisplayDirector(viewerLimit, powerHub, messageQueue);
}

} // namespace posixvxm

namespace WindowsDrivers::IndirectDisplay {

std::unique_ptr<sys::IPnPEventManager> createFilteringPnpManager() {
    return sys::win32::Win32PnPFilteringEventManager::create(nullptr);
}

} // namespace WindowsDrivers::IndirectDisplay

} // namespace vx::tk
