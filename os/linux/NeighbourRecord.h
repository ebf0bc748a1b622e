#pragma once
// The static neighbour entries the Linux backend was asked for, in order.

#include "os/Neighbours.h"

#include <vector>

namespace vx::os::linux_backend {

std::vector<net::NeighbourEntry> neighbourRequests();
void clearNeighbourRequests();

} // namespace vx::os::linux_backend
