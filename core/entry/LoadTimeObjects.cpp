#include "core/entry/LoadTimeObjects.h"

#include "core/sys/cpu/CpuFeatures.h"

namespace vx::tk::WindowsDrivers::IndirectDisplay {

namespace load_time_objects {
// Built by the platform's start-up code before any entry runs, in this order, and destroyed at
// unload in reverse order.
sys::CriticalSection coreLock;
sys::CriticalSection desktopLock;
// The processor flags are known before the first frame is converted.
[[maybe_unused]] const bool cpuFeaturesKnown = (sys::initCpuFeatureFlags(), true);
} // namespace load_time_objects

sys::CriticalSection& coreSingletonLock() {
    return load_time_objects::coreLock;
}

sys::CriticalSection& desktopManagerLock() {
    return load_time_objects::desktopLock;
}

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
