#include "os/Sessions.h"

#include "SecurityModel.h"
#include "os/Error.h"
#include "os/Registry.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/syscall.h>
#include <unistd.h>

namespace vx::os::linux_backend {

namespace {

constexpr std::uint32_t ConsoleSessionId = 1;
constexpr std::uint32_t ErrorBusy = 170;

struct ModelDesktop {
    static constexpr std::uint32_t Tag = 0x4B534544;
    std::uint32_t tag = Tag;
    std::string name;
};

// The desktops of the model's interactive window station.
const std::set<std::string> desktopNames = {"Default", "Winlogon", "Disconnect"};

struct DesktopModel {
    std::mutex lock;
    // One handle per desktop that GetThreadDesktop answers; it lives as long as the process.
    std::map<std::string, std::unique_ptr<ModelDesktop>> threadHandles;
    std::map<std::uint32_t, std::string> threadDesktops;
    std::set<std::uint32_t> threadsWithWindows;

    static DesktopModel& instance() {
        static DesktopModel model;
        return model;
    }

    ModelDesktop* threadHandle(const std::string& name) {
        auto& handle = threadHandles[name];
        if (!handle) {
            handle = std::make_unique<ModelDesktop>();
            handle->name = name;
        }
        return handle.get();
    }
};

ModelDesktop* asDesktop(void* object) {
    auto* desktop = static_cast<ModelDesktop*>(object);
    if (desktop == nullptr || desktop->tag != ModelDesktop::Tag) {
        setLastError(ErrorInvalidHandle);
        return nullptr;
    }
    return desktop;
}

} // namespace

void setThreadOwnsWindows(bool owns) {
    auto& model = DesktopModel::instance();
    std::lock_guard guard(model.lock);
    const std::uint32_t thread = sessions::currentThreadId();
    if (owns)
        model.threadsWithWindows.insert(thread);
    else
        model.threadsWithWindows.erase(thread);
}

void resetDesktops() {
    auto& model = DesktopModel::instance();
    std::lock_guard guard(model.lock);
    model.threadDesktops.clear();
    model.threadsWithWindows.clear();
}

} // namespace vx::os::linux_backend

namespace vx::os::sessions {

using namespace linux_backend;

std::uint32_t activeConsoleSessionId() {
    auto& model = SecurityModel::instance();
    std::lock_guard guard(model.lock);
    return model.consoleAttached ? ConsoleSessionId : NoConsoleSession;
}

bool queryUserToken(std::uint32_t sessionId, security::Token& token) {
    auto& model = SecurityModel::instance();
    std::lock_guard guard(model.lock);
    if (!model.consoleAttached || sessionId != ConsoleSessionId) {
        setLastError(ErrorInvalidParameter);
        return false;
    }
    const Account user = model.consoleUser.value_or(model.processUser);
    if (user.sid.empty()) {
        setLastError(ErrorNoToken);
        return false;
    }
    token = makeUserToken(user.sid);
    return true;
}

bool loadUserProfile(security::Token token, const std::string& userName, void*& hiveRoot,
                     Handle& profile) {
    security::Sid user = security::tokenUserSid(token);
    if (user == nullptr)
        return false;
    std::string sid;
    security::sidToString(user, sid);
    security::localFree(user);
    if (userName.empty()) {
        setLastError(ErrorInvalidParameter);
        return false;
    }
    registry::Key root = nullptr;
    if (const std::uint32_t error = registry::createKey(registry::hiveKey(registry::Hive::Users),
                                                        sid, registry::KeyAllAccess, false, root)) {
        setLastError(error);
        return false;
    }
    hiveRoot = root;
    // The model's profile handle is the hive root itself.
    profile = root;
    return true;
}

bool unloadUserProfile(security::Token, Handle profile) {
    if (const std::uint32_t error = registry::closeKey(profile)) {
        setLastError(error);
        return false;
    }
    return true;
}

Desktop openDesktop(const std::string& name, std::uint32_t, bool, std::uint32_t) {
    if (desktopNames.count(name) == 0) {
        setLastError(ErrorFileNotFound);
        return nullptr;
    }
    auto* desktop = new ModelDesktop;
    desktop->name = name;
    return desktop;
}

Desktop threadDesktop(std::uint32_t threadId) {
    auto& model = DesktopModel::instance();
    std::lock_guard guard(model.lock);
    const auto found = model.threadDesktops.find(threadId);
    return model.threadHandle(found == model.threadDesktops.end() ? "Default" : found->second);
}

bool setThreadDesktop(Desktop desktop) {
    const ModelDesktop* target = asDesktop(desktop);
    if (target == nullptr)
        return false;
    auto& model = DesktopModel::instance();
    std::lock_guard guard(model.lock);
    const std::uint32_t thread = currentThreadId();
    if (model.threadsWithWindows.count(thread) != 0) {
        setLastError(ErrorBusy);
        return false;
    }
    model.threadDesktops[thread] = target->name;
    return true;
}

bool closeDesktop(Desktop desktop) {
    ModelDesktop* model = asDesktop(desktop);
    if (model == nullptr)
        return false;
    {
        auto& desktops = DesktopModel::instance();
        std::lock_guard guard(desktops.lock);
        const auto shared = desktops.threadHandles.find(model->name);
        if (shared != desktops.threadHandles.end() && shared->second.get() == model) {
            // GetThreadDesktop's handles are not closable, as on the platform.
            setLastError(ErrorBusy);
            return false;
        }
    }
    model->tag = 0;
    delete model;
    return true;
}

std::uint32_t currentThreadId() {
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

bool userObjectName(void* object, std::string& name) {
    const ModelDesktop* desktop = asDesktop(object);
    if (desktop == nullptr)
        return false;
    name = desktop->name;
    return true;
}

} // namespace vx::os::sessions
