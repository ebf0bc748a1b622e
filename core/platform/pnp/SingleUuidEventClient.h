#pragma once
// One registration of one client for one interface class, so that a client can be filtered for
// one class and not for another.

#include "core/sys/win32/pnpeventmanager/IPnPEventClient.h"

namespace vx::sys::win32 {

class SingleUuidEventClient : public IPnPEventClient {
public:
    // A null client is refused with an assertion failure; the registration then forwards nothing.
    SingleUuidEventClient(IPnPEventClient* client, const PnPInterfaceEntry& entry);

    void onArrival(const GUID& interfaceGuid, const std::string& devicePath) override;
    void onRemoval(const GUID& interfaceGuid, const std::string& devicePath) override;
    bool onQueryRemove(const GUID& interfaceGuid, const std::string& devicePath) override;
    std::vector<PnPInterfaceEntry> interfaceGuids() const override { return {entry_}; }
    virtual IPnPEventClient* client() const { return client_; }

    const PnPInterfaceEntry& entry() const { return entry_; }
    // Same client, class and events.
    bool isEquivalent(const SingleUuidEventClient& other) const;

private:
    PnPInterfaceEntry entry_;
    IPnPEventClient* client_;
};

// Built only to search for an equivalent registration.
class EquivalentProxy : public SingleUuidEventClient {
public:
    using SingleUuidEventClient::SingleUuidEventClient;
};

} // namespace vx::sys::win32
