#pragma once
// The interfaces a UPnP search of the Linux backend runs on: every IPv4 interface that is up
// and can multicast, or those a test names (os/Testing.h).

#include <string>
#include <vector>

namespace vx::os::linux_backend {

std::vector<std::string> upnpInterfaces();
// Names the interfaces; none returns to every interface.
void chooseUpnpInterfaces(const std::vector<std::string>& names);

} // namespace vx::os::linux_backend
