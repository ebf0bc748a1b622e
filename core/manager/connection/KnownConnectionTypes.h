#pragma once
// The table of every medium the device manager knows, in the order the Nazo manager creates
// them; the first one created is where names that only a medium's own listing gives resolve.

#include "core/manager/connection/ConnectionType.h"

#include <vector>

namespace vx::nazo {

// A fresh table on every call: "IP", "IPAD", "VX3IP", "USB", "FILE", "FILEX", "CAPTURE",
// "PIPE", "PIPEVX3", "NULL", "NULLVX3", "NULLUSB"; only "IPAD" is off by default. The network
// media "IP", "IPAD" (the first generation's, in core/legacy/network) and "VX3IP" are made only
// where their machine switch ("EnableIP", ...) is on, since they answer whoever is on the
// network. The first-generation links serve "USB" (on the host's bus), "FILE", "FILEX",
// "CAPTURE", "PIPE", "PIPEVX3" and "NULL".
std::vector<ConnectionTypeCreator> knownConnectionTypes();

// Whether the table's medium of that keyword is guarded (ConnectionTypeCreator::guarded); false
// for a keyword the table does not hold.
bool isGuardedConnectionType(const std::string& keyword);

} // namespace vx::nazo
