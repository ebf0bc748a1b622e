// The driver core's shared library is assembled from the core's folder libraries; this unit
// holds what belongs to the library image itself rather than to one subsystem.
#include "core/sys/cpu/CpuFeatures.h"

namespace {
// The processor flags are detected when the library is mapped, before any entry point runs.
[[maybe_unused]] const bool cpuFeaturesKnown = (vx::sys::initCpuFeatureFlags(), true);
} // namespace
