/*
 * Opens registry keys for the settings code with the access rights that a mode calls for. A user's
 * key takes three steps in order: impersonate, open that identity's root with openCurrentUserRoot,
 * then walk down with openPath, which takes over the root. Failures to open come back as a null
 * key with the last error set, while an unknown mode throws.
 */
#include "core/sys/settings/PersistRegistry.h"

#include "core/sys/settings/PersistExceptions.h"
#include "core/sys/win32/UserImpersonator.h"
#include "os/Error.h"

#include <mutex>

namespace vx::sys::persist {

std::uint32_t accessOf(int mode) {
    switch (mode) {
    case ReadMode:
    case NotifyMode:
        return 0x20019;
    case CreateMode:
        return 0x2001F;
    case DeleteMode:
        return 0x30006;
    default:
        throw PersistBadFlags();
    }
}

os::registry::Key openPath(os::registry::Key root, const std::vector<std::string>& components,
                           int mode, bool isVolatile) {
    const std::uint32_t access = accessOf(mode);
    os::registry::OwnedKey key(root);
    for (const std::string& component : components) {
        os::registry::Key next = nullptr;
        const std::uint32_t result =
            mode == CreateMode
                ? os::registry::createKey(key.get(), component, access, isVolatile, next)
                : os::registry::openKey(key.get(), component, access, next);
        // Resetting closes the parent only after the child has been opened from it. The last error
        // is set after this close, so the close cannot overwrite it.
        key.reset(result == os::ErrorSuccess ? next : nullptr);
        if (result != os::ErrorSuccess) {
            os::setLastError(result);
            return nullptr;
        }
    }
    return key.release();
}

std::unique_ptr<win32::UserImpersonator> impersonate(win32::UserImpersonatorFactory* factory) {
    if (factory != nullptr)
        return factory->create();
    // The impersonator outlives this local factory, so it must not refer back to it.
    win32::LoggedOnUserImpersonatorFactory loggedOnUser;
    return loggedOnUser.create();
}

os::registry::Key openCurrentUserRoot(std::uint32_t access) {
    os::registry::Key root = nullptr;
    if (const std::uint32_t result = os::registry::openCurrentUser(access, root)) {
        os::setLastError(result);
        return nullptr;
    }
    return root;
}

const Logger::Logged& persistLogger() {
    static std::unique_ptr<Logger::Logged> logger;
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the logger is built.
    std::call_once(once, [] { logger = std::make_unique<Logger::Logged>("PersistRegAccess"); });
    return *logger;
}

} // namespace vx::sys::persist
