#pragma once
// A filter placed in front of interface classes: events of those classes reach the clients that
// register after it only when every filter of the class lets them through.

#include "core/sys/object/Guid.h"

#include <string>
#include <vector>

namespace vx::sys {

class IPnPFilteredClient {
public:
    virtual std::vector<GUID> filteredGuids() const = 0;
    // True lets the arrival through.
    virtual bool allowArrival(const GUID& interfaceGuid, const std::string& devicePath) = 0;
    // True passes the query on to the next filter; false stops it, and the answer left in
    // `allowed` is the final answer.
    virtual bool queryRemove(const GUID& interfaceGuid, const std::string& devicePath,
                             bool& allowed) = 0;
    // True lets the removal through.
    virtual bool allowRemoval(const GUID& interfaceGuid, const std::string& devicePath) = 0;
    virtual ~IPnPFilteredClient() = default;
};

} // namespace vx::sys
