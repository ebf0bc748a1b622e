#include "core/sys/win32/pnpeventmanager/BasePnPEventClient.h"

namespace vx::sys {

// A deriving class that asks for an event overrides its handler; these only keep a manager's
// call harmless when one was forgotten.
void BasePnPEventClient::onArrival(const GUID&, const std::string&) {}

void BasePnPEventClient::onRemoval(const GUID&, const std::string&) {}

bool BasePnPEventClient::onQueryRemove(const GUID&, const std::string&) {
    return true;
}

} // namespace vx::sys
