#pragma once
// What the provider tells of one viewer. An empty name marks a description of no viewer.

#include "core/monitor/timing/MonitorSpec.h"
#include "core/sys/object/WeakIdentity.h"
#include "core/sys/text/HexText.h"
#include "core/viewer/monitor/MonitorSpecs.h"

#include <cstdint>
#include <string>

namespace vx::viewer::nazo {

struct ViewerDescription {
    std::int32_t productId = 0;
    sys::MonitorSpec monitor = emptyMonitorSpec();
    // The output's identifier: name, "^", index.
    std::string name;
    std::int32_t featureLevel = 0;
    sys::VersionTriple firmwareVersion;
    // The arrival of the bus device that the output's device was built on (NazoControl's
    // getArrival); empty for a device on no bus.
    sys::WeakIdentity arrival;
};

} // namespace vx::viewer::nazo
