#pragma once
// A client's handler within one interface class: the filter, plus an open handle on each present
// device for a client that wants removal queries.

#include "core/platform/pnp/PnPEventFilter.h"
#include "core/platform/pnp/PnPOsCalls.h"
#include "core/platform/pnp/QueryRemoveItem.h"
#include "core/sys/threads/CriticalSection.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::sys::win32 {

class PnPEventHandler : public PnPEventFilter {
public:
    PnPEventHandler(IPnPEventClient* client, const GUID& interfaceGuid, std::uint32_t events,
                    const RegisterNotification& registerNotification, const OpenDevice& openDevice);
    ~PnPEventHandler() override;

    void onArrival(const GUID& interfaceGuid, const std::string& devicePath) override;
    void onRemoval(const GUID& interfaceGuid, const std::string& devicePath) override;
    // An allowed query closes this client's handle on the device; a refusal keeps it open.
    bool onQueryRemove(const GUID& interfaceGuid, const std::string& devicePath) override;

    // The path of the item that holds this handle, or empty.
    std::string pathOfHandle(os::Handle handle);

private:
    void closeItem(const std::string& devicePath);

    CriticalSection lock_;
    std::vector<std::unique_ptr<QueryRemoveItem>> items_;
    const RegisterNotification& registerNotification_;
    const OpenDevice& openDevice_;
};

} // namespace vx::sys::win32
