#pragma once
// One long-lived identity per display device ever enumerated. Displays of the desktop model
// hold pointers to these identities, so a device that Windows renumbers or renames keeps its
// identity object and every holder sees the new number and name. Identities are never removed;
// the pointers stay valid until the manager goes.

#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"
#include "setup/support/display/DisplayId.h"

#include <list>
#include <vector>

namespace vx::sys::display {

class DisplayIdManager : public Logger::Logged {
public:
    DisplayIdManager();
    ~DisplayIdManager() override;
    DisplayIdManager(const DisplayIdManager&) = delete;
    DisplayIdManager& operator=(const DisplayIdManager&) = delete;

    // The managed identity that equals the given one; null when it was never registered.
    GdiDisplayId* find(const GdiDisplayId& id);

    // Appends the identities not seen before and refreshes in place those of a device seen
    // before under another number or name. A refresh that matches no managed identity, or
    // several, is an internal fault: std::logic_error, after the new ones were appended.
    void update(const std::vector<GdiDisplayId>& ids);

private:
    void applyUpdates(const std::vector<GdiDisplayId>& changed);

    CriticalSection lock_;
    std::list<GdiDisplayId> managed_;
};

} // namespace vx::sys::display
