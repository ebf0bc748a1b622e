// The factories of the parts that the core's start builds but other folders implement. Each is
// installed by the part that answers it; until then the core starts without it.
#include "core/entry/Director.h"
#include "core/entry/PnpManagerFactory.h"

#include <mutex>

namespace vx::tk {

namespace core_factories {
std::mutex& factoryLock() {
    static std::mutex lock;
    return lock;
}
posixvxm::DirectorFactory& directorFactory() {
    static posixvxm::DirectorFactory factory;
    return factory;
}
WindowsDrivers::IndirectDisplay::PnpManagerFactory& pnpManagerFactory() {
    static WindowsDrivers::IndirectDisplay::PnpManagerFactory factory;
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
