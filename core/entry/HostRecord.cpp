/*
 * Holds the one host table, a zero-filled static created on first use.
 */
#include "core/entry/HostRecord.h"

namespace vx::tk::WindowsDrivers::IndirectDisplay {

_MUXCOREDDI_HOST& hostRecord() {
    static _MUXCOREDDI_HOST record{};
    return record;
}

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
