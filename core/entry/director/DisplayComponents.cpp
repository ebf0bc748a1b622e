/*
 * Keeps one process-wide set of display components behind a mutex; installing replaces the set,
 * and reading returns a copy, so no caller works on the shared object.
 */
#include "core/entry/director/DisplayComponents.h"

#include "core/entry/director/DisplayDeviceManager.h"

#include <mutex>

namespace vx::tk::posixvxm {

namespace display_components {
std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}
// The core's own, until a test installs others (or none).
DisplayComponents& installed() {
    // Built on the first call, which both functions below make with the lock held.
    static DisplayComponents components = coreDisplayComponents();
    return components;
}
} // namespace display_components

void installDisplayComponents(DisplayComponents components) {
    std::lock_guard guard(display_components::lock());
    display_components::installed() = std::move(components);
}

DisplayComponents installedDisplayComponents() {
    std::lock_guard guard(display_components::lock());
    return display_components::installed();
}

} // namespace vx::tk::posixvxm
