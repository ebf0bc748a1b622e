// Linked in place of core/entry/CoreFactories.cpp: the same factories, behind hooks that a test
// sets. This object defines both the hooks and the factories, so that a program that sets a hook
// takes the factories from here.
#include "core/entry/tests/CoreFactoryHooks.h"

#include "core/entry/director/DirectorImpl.h"
#include "core/platform/pnp/Win32PnPFilteringEventManager.h"

#include <mutex>

namespace vx::tk {

namespace core_factories {
std::mutex& factoryLock() {
    static std::mutex lock;
    return lock;
}
posixvxm::DirectorFactory& directorFactory() {
    static posixvxm::DirectorFactory factory = posixvxm::createDisplayDirector;
    return factory;
}
// The core's own filtering manager, until a test installs another (or none).
WindowsDrivers::IndirectDisplay::PnpManagerFactory& pnpManagerFactory() {
    static WindowsDrivers::IndirectDisplay::PnpManagerFactory factory =
        []() -> std::unique_ptr<sys::IPnPEventManager> {
        return sys::win32::Win32PnPFilteringEventManager::create(nullptr);
    };
    return factory;
}
} // namespace core_factories

namespace posixvxm {

void setDirectorFactory(DirectorFactory factory) {
    std::lock_guard guard(core_factories::factoryLock());
    core_factories::directorFactory() = std::move(factory);
}

std::unique_ptr<Director> createDirector(std::int32_t viewerLimit,
                                         sys::PowerChangeNotifierHub* powerHub,
                                         sys::MessageQueue* messageQueue) {
    DirectorFactory factory;
    {
        std::lock_guard guard(core_factories::factoryLock());
        factory = core_factories::directorFactory();
    }
    return factory ? factory(viewerLimit, powerHub, messageQueue) : nullptr;
}

} // namespace posixvxm

namespace WindowsDrivers::IndirectDisplay {

void setFilteringPnpManagerFactory(PnpManagerFactory factory) {
    std::lock_guard guard(core_factories::factoryLock());
    core_factories::pnpManagerFactory() = std::move(factory);
}

std::unique_ptr<sys::IPnPEventManager> createFilteringPnpManager() {
    PnpManagerFactory factory;
    {
        std::lock_guard guard(core_factories::factoryLock());
        factory = core_factories::pnpManagerFactory();
    }
    return factory ? factory() : nullptr;
}

} // namespace WindowsDrivers::IndirectDisplay

} // namespace vx::tk
