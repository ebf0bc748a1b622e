#include "os/Sessions.h"

#include "os/Error.h"
#include "os/Registry.h"
#include "os/Thread.h"
#include "os/linux/HandleTable.h"
#include "os/linux/SecurityModel.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace vx::os::linux_backend {

namespace {

constexpr std::uint32_t ConsoleSessionId = 1;
constexpr std::uint32_t ErrorBusy = 170;

// An open desktop. Desktops live in the backend's handle table, so that a closed or foreign
// handle is found to be no desktop (6) instead of being followed.
struct ModelDesktop : KernelObject {
    std::string name;
};

// The desktops of the model's interactive window station.
const std::set<std::string> desktopNames = {"Default", "Winlogon", "Disconnect", "Screen-saver"};

// Desktop names compare without regard to letter case, as on Windows; the name a desktop is
// known by is its own.
std::string desktopNameOf(const std::string& name) {
    for (const std::string& known : desktopNames)
        if (known.size() == name.size() &&
            std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return known;
    return {};
}

struct ThreadDesktopState;

struct DesktopModel {
    std::mutex lock;
    // One handle per desktop that GetThreadDesktop answers; it lives as long as the process.
    std::map<std::string, Handle> threadHandles;
    // The living threads that changed their desktop or own windows, by thread id.
    std::map<std::uint32_t, ThreadDesktopState*> threads;
    // The desktop that receives input (empty: none may be opened) and those that may not be.
    std::string inputDesktop = "Default";
    std::set<std::string> denied;

    // Never destroyed: a thread that ends while the process exits still unlists its state.
    static DesktopModel& instance() {
        static DesktopModel* model = new DesktopModel;
        return *model;
    }

    Handle threadHandle(const std::string& name) {
        Handle& handle = threadHandles[name];
        if (handle == nullptr) {
            auto desktop = std::make_shared<ModelDesktop>();
            desktop->name = name;
            handle = registerHandle(std::move(desktop));
        }
        return handle;
    }
};

// The calling thread's desktop, kept with the thread: a thread that later gets the id of an ended
// one starts on the default desktop. Read and changed under the model's lock.
struct ThreadDesktopState {
    std::uint32_t id = 0;
    std::string desktop;
    bool ownsWindows = false;

    // Lists the state under the calling thread's id. Lock held.
    void list(DesktopModel& model) {
        if (id == 0) {
            id = currentThreadId();
            model.threads[id] = this;
        }
    }

    ~ThreadDesktopState() {
        if (id == 0)
            return;
        auto& model = DesktopModel::instance();
        std::lock_guard guard(model.lock);
        model.threads.erase(id);
    }
};

thread_local ThreadDesktopState threadDesktopState;

std::shared_ptr<ModelDesktop> asDesktop(void* object) {
    auto desktop = lookupHandleAs<ModelDesktop>(static_cast<Handle>(object));
    if (desktop == nullptr)
        setLastError(ErrorInvalidHandle);
    return desktop;
}

} // namespace

void setThreadOwnsWindows(bool owns) {
    auto& model = DesktopModel::instance();
    std::lock_guard guard(model.lock);
    threadDesktopState.list(model);
    threadDesktopState.ownsWindows = owns;
}

void setInputDesktop(const std::string& name) {
    auto& model = DesktopModel::instance();
    std::lock_guard guard(model.lock);
    model.inputDesktop = desktopNameOf(name);
}

void denyDesktop(const std::string& name) {
    auto& model = DesktopModel::instance();
    std::lock_guard guard(model.lock);
    model.denied.insert(desktopNameOf(name));
}

void resetDesktops() {
    auto& model = DesktopModel::instance();
    std::lock_guard guard(model.lock);
    model.inputDesktop = "Default";
    model.denied.clear();
    for (const auto& [id, state] : model.threads) {
        state->desktop.clear();
        state->ownsWindows = false;
    }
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

bool loadUserProfile(security::Token token, const std::string& userName,
                     os::registry::Key& hiveRoot, Handle& profile) {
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
    os::registry::Key root = nullptr;
    if (const std::uint32_t error =
            os::registry::createKey(os::registry::hiveKey(os::registry::Hive::Users), sid,
                                    os::registry::KeyAllAccess, false, root)) {
        setLastError(error);
        return false;
    }
    hiveRoot = root;
    // The model's profile handle is the hive root itself.
    profile = linux_backend::tableHandle(root);
    return true;
}

bool unloadUserProfile(security::Token, Handle profile) {
    if (const std::uint32_t error =
            os::registry::closeKey(linux_backend::typedHandle<os::registry::KeyObject>(profile))) {
        setLastError(error);
        return false;
    }
    return true;
}

Desktop openDesktop(const std::string& name, std::uint32_t, bool, std::uint32_t) {
    const std::string known = desktopNameOf(name);
    if (known.empty()) {
        setLastError(ErrorFileNotFound);
        return nullptr;
    }
    {
        auto& model = DesktopModel::instance();
        std::lock_guard guard(model.lock);
        if (model.denied.count(known) != 0) {
            setLastError(ErrorAccessDenied);
            return nullptr;
        }
    }
    auto desktop = std::make_shared<ModelDesktop>();
    desktop->name = known;
    return registerHandle(std::move(desktop));
}

Desktop openInputDesktop(std::uint32_t flags, bool inheritable, std::uint32_t access) {
    std::string input;
    {
        auto& model = DesktopModel::instance();
        std::lock_guard guard(model.lock);
        input = model.inputDesktop;
    }
    if (input.empty()) {
        setLastError(ErrorAccessDenied);
        return nullptr;
    }
    return openDesktop(input, flags, inheritable, access);
}

Desktop threadDesktop(std::uint32_t threadId) {
    auto& model = DesktopModel::instance();
    std::lock_guard guard(model.lock);
    const auto found = model.threads.find(threadId);
    const std::string name = found == model.threads.end() ? "" : found->second->desktop;
    return model.threadHandle(name.empty() ? "Default" : name);
}

bool setThreadDesktop(Desktop desktop) {
    const auto target = asDesktop(desktop);
    if (target == nullptr)
        return false;
    auto& model = DesktopModel::instance();
    std::lock_guard guard(model.lock);
    if (threadDesktopState.ownsWindows) {
        setLastError(ErrorBusy);
        return false;
    }
    threadDesktopState.list(model);
    threadDesktopState.desktop = target->name;
    return true;
}

bool closeDesktop(Desktop desktop) {
    const auto target = asDesktop(desktop);
    if (target == nullptr)
        return false;
    {
        auto& desktops = DesktopModel::instance();
        std::lock_guard guard(desktops.lock);
        const auto shared = desktops.threadHandles.find(target->name);
        if (shared != desktops.threadHandles.end() && shared->second == desktop) {
            // GetThreadDesktop's handles are not closable, as on the platform.
            setLastError(ErrorBusy);
            return false;
        }
    }
    // Of two threads closing the same handle, one closes it; the other finds it gone (6).
    return closeHandle(static_cast<Handle>(desktop));
}

bool userObjectName(void* object, std::string& name) {
    const auto desktop = asDesktop(object);
    if (desktop == nullptr)
        return false;
    name = desktop->name;
    return true;
}

} // namespace vx::os::sessions
