#pragma once
// An adapter as the host's streaming job sees it once plugged in: the scripted device the core
// is given, and the bulk OUT bytes the core has sent it. What stands behind the device (a
// current-generation adapter's firmware model, a first-generation board) is its owner's business.

#include "tools/vxhost/ScriptedDevice.h"

#include <cstdint>

namespace vx::host {

class PluggedAdapter {
public:
    virtual ~PluggedAdapter() = default;
    virtual ScriptedDevice& device() = 0;
    // Bulk OUT bytes the core has sent so far.
    virtual std::uint64_t wireBytes() const = 0;
};

} // namespace vx::host
