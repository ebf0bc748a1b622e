#pragma once
// A client whose entries the deriving class's constructor fills. Its own handlers only catch a
// deriving class that forgot one: each reports an assertion failure, and onQueryRemove then
// allows the removal. It holds no lock.

#include "core/sys/win32/pnpeventmanager/IPnPEventClient.h"

#include <vector>

namespace vx::sys {

class BasePnPEventClient : public IPnPEventClient {
public:
    void onArrival(const GUID& interfaceGuid, const std::string& devicePath) override;
    void onRemoval(const GUID& interfaceGuid, const std::string& devicePath) override;
    bool onQueryRemove(const GUID& interfaceGuid, const std::string& devicePath) override;

    std::vector<PnPInterfaceEntry> interfaceGuids() const override { return entries_; }

protected:
    void addInterface(const GUID& interfaceGuid, std::uint32_t events) {
        entries_.push_back(PnPInterfaceEntry{interfaceGuid, events});
    }

    std::vector<PnPInterfaceEntry> entries_;
};

} // namespace vx::sys
