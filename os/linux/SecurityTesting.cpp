/*
 * Test hooks that put the security model into a chosen state. Those that touch SecurityModel
 * change its fields under its lock, and the rest pass their argument on to the backend.
 * resetSecurityModel restores the defaults between tests.
 */
#include "os/Testing.h"

#include "os/linux/SecurityModel.h"

namespace vx::os::testing {

using linux_backend::SecurityModel;

bool setConsoleUser(const std::string& sidText, const std::string& accountName) {
    // Refuses a text that would not parse and leaves the model as it was.
    if (!linux_backend::parseSidText(sidText))
        return false;
    auto& model = SecurityModel::instance();
    std::lock_guard guard(model.lock);
    model.consoleAttached = true;
    model.consoleUser = linux_backend::Account{sidText, accountName, model.processUser.domain};
    return true;
}

bool setNoConsoleSession() {
    auto& model = SecurityModel::instance();
    std::lock_guard guard(model.lock);
    // consoleUser is kept, so findAccount still knows that account.
    model.consoleAttached = false;
    return true;
}

bool setNoConsoleUser() {
    auto& model = SecurityModel::instance();
    std::lock_guard guard(model.lock);
    model.consoleAttached = true;
    // An account with empty fields stands for a session that nobody is logged on to; it differs
    // from no value, which is what reset leaves.
    model.consoleUser = linux_backend::Account{};
    return true;
}

bool failImpersonation(bool fail) {
    auto& model = SecurityModel::instance();
    std::lock_guard guard(model.lock);
    model.impersonationFails = fail;
    return true;
}

bool setAdministrator(bool member) {
    auto& model = SecurityModel::instance();
    std::lock_guard guard(model.lock);
    model.userIsAdministrator = member;
    return true;
}

std::string processUserSid() {
    auto& model = SecurityModel::instance();
    std::lock_guard guard(model.lock);
    return model.processUser.sid;
}

bool denySecurityRead(void* object) {
    // The namespace must be written out: without it the function would call itself.
    linux_backend::denySecurityRead(object);
    return true;
}

bool setThreadOwnsWindows(bool owns) {
    linux_backend::setThreadOwnsWindows(owns);
    return true;
}

bool setInputDesktop(const std::string& name) {
    linux_backend::setInputDesktop(name);
    return true;
}

bool denyDesktop(const std::string& name) {
    linux_backend::denyDesktop(name);
    return true;
}

void resetSecurityModel() {
    {
        auto& model = SecurityModel::instance();
        std::lock_guard guard(model.lock);
        // Done in its own scope, so that the lock is released before the two calls below.
        model.reset();
    }
    linux_backend::resetAccessLists();
    linux_backend::resetDesktops();
}

} // namespace vx::os::testing
