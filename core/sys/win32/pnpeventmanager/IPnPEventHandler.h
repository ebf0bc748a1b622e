#pragma once
// The receiving side of Plug and Play events. A device is named by the interface class through
// which it was seen and its device path; compare paths without regard to case.

#include "core/sys/object/Guid.h"

#include <string>

namespace vx::sys {

class IPnPEventHandler {
public:
    // A device of the class has arrived, or was present when the client registered.
    virtual void onArrival(const GUID& interfaceGuid, const std::string& devicePath) = 0;
    virtual void onRemoval(const GUID& interfaceGuid, const std::string& devicePath) = 0;
    // Whether the device may be removed; true allows.
    virtual bool onQueryRemove(const GUID& interfaceGuid, const std::string& devicePath) = 0;
    virtual ~IPnPEventHandler() = default;
};

} // namespace vx::sys
