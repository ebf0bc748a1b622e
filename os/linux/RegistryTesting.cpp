#include "os/Testing.h"

#include "RegistryModel.h"
#include "SystemRoot.h"

namespace vx::os::testing {

using linux_backend::registry::Store;

bool setSystemRoot(const std::string& path) {
    linux_backend::setSystemRoot(path);
    return true;
}

bool denyRegistryKey(const std::string& path) {
    Store::instance().denyKey(linux_backend::registry::fromUtf8(path));
    return true;
}

bool hideRegistryKey(const std::string& path) {
    Store::instance().hideKey(linux_backend::registry::fromUtf8(path));
    return true;
}

bool failRegistryNotifications(bool fail) {
    Store::instance().setNotificationsFail(fail);
    return true;
}

void clearRegistryFaults() {
    Store::instance().clearFaults();
}

bool simulateRestart() {
    Store::Session session(Store::instance());
    for (int id = 0; id < linux_backend::registry::HiveCount; ++id) {
        const auto hive = static_cast<linux_backend::registry::HiveId>(id);
        session.hive(hive).dropVolatileChildren();
        session.changed(hive);
    }
    return true;
}

} // namespace vx::os::testing
