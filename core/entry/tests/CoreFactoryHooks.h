#pragma once
// Test hooks over what the core's start builds, for test programs that link the test-support
// library vx_core_entry_testing: it defines the core's factories in place of the deliverable's
// own. Until a test installs others, the factories build what the core's own build.

#include "core/entry/Director.h"
#include "core/entry/PnpManagerFactory.h"

#include <functional>
#include <memory>

namespace vx::tk::posixvxm {

using DirectorFactory = std::function<std::unique_ptr<Director>(
    std::int32_t, sys::PowerChangeNotifierHub*, sys::MessageQueue*)>;
// Installs what createDirector builds; null for none.
void setDirectorFactory(DirectorFactory factory);

} // namespace vx::tk::posixvxm

namespace vx::tk::WindowsDrivers::IndirectDisplay {

using PnpManagerFactory = std::function<std::unique_ptr<sys::IPnPEventManager>()>;
// Installs what createFilteringPnpManager builds; null for none.
void setFilteringPnpManagerFactory(PnpManagerFactory factory);

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
