// The network test hooks of the Linux backend.

#include "os/Testing.h"
#include "os/linux/NeighbourRecord.h"
#include "os/linux/UpnpInterfaces.h"

namespace vx::os::testing {

// A copy in request order, which includes entries the host's table refused.
std::vector<net::NeighbourEntry> recordedNeighbourEntries() {
    return linux_backend::neighbourRequests();
}

// The record lasts as long as the process, so entries from an earlier test remain until this call.
// Entries already written to the host's neighbour table stay there.
bool clearRecordedNeighbourEntries() {
    linux_backend::clearNeighbourRequests();
    return true;
}

std::string firstPipeInstanceUnenforcedReason() {
    return {};
}

std::string pipeAccessListUnmodelledReason() {
    return "the Linux backend keeps a pipe to its user by the socket's file mode, not an access "
           "list";
}

std::string datagramRefusalUnreportedReason() {
    return {};
}

bool setUpnpInterfaces(const std::vector<std::string>& names) {
    linux_backend::chooseUpnpInterfaces(names);
    return true;
}

} // namespace vx::os::testing
