#include "core/sys/win32/pnpeventmanager/BasePnPEventClient.h"

#include "core/sys/assert/Assert.h"

#include <algorithm>

namespace vx::sys {

namespace {

// The report's line tells whether the forgotten handler was for a class the client asked for
// (144) or for one it did not (148).
void reportForgottenHandler(const std::vector<PnPInterfaceEntry>& entries, const GUID& guid) {
    const bool asked = std::any_of(entries.begin(), entries.end(), [&](const PnPInterfaceEntry& e) {
        return e.interfaceGuid == guid;
    });
    assertFailed(L"false", L"pnpeventmanager", asked ? 144 : 148);
}

} // namespace

// A deriving class that asks for an event overrides its handler; these report one that was
// forgotten and keep the manager's call harmless.
void BasePnPEventClient::onArrival(const GUID& interfaceGuid, const std::string&) {
    reportForgottenHandler(entries_, interfaceGuid);
}

void BasePnPEventClient::onRemoval(const GUID& interfaceGuid, const std::string&) {
    reportForgottenHandler(entries_, interfaceGuid);
}

bool BasePnPEventClient::onQueryRemove(const GUID& interfaceGuid, const std::string&) {
    reportForgottenHandler(entries_, interfaceGuid);
    return true;
}

} // namespace vx::sys
