/*
 * Derives a simulated device's pipe names from its device path by text search and concatenation
 * alone.
 */
#include "core/platform/pipe/SimulatorPipeNames.h"

namespace vx::sys {

std::optional<SimulatorPipeNames> simulatorPipeNames(const std::string& devicePath,
                                                     bool firmwareDownload) {
    const std::size_t marker = devicePath.find("VX_PIPE_NAZOSIM");
    if (marker == std::string::npos)
        return std::nullopt;
    // What precedes the marker is dropped: "abc#VX_PIPE_NAZOSIM1" without download gives
    // "VX_PIPE_NAZOSIM1_BULK_OUT" and its three siblings.
    const std::string base = devicePath.substr(marker);
    const std::string control = firmwareDownload ? "_DFU" : "";
    SimulatorPipeNames names;
    if (!firmwareDownload) {
        names.bulkOut = base + "_BULK_OUT";
        names.bulkIn = base + "_BULK_IN";
    }
    names.controlOut = base + "_CONTROL_OUT" + control;
    names.controlIn = base + "_CONTROL_IN" + control;
    return names;
}

} // namespace vx::sys
