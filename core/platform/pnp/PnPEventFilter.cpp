/*
 * Gates one client's device events by the event mask given at construction. Arrival and removal go
 * through askedFor, which tests the mask and logs, and reach the client when it says yes. A
 * removal query needs an answer even when the client is not consulted, so it tests the mask
 * itself. The client is called without a null check and must outlive this object.
 */
#include "core/platform/pnp/PnPEventFilter.h"

#include "core/platform/devinfo/GuidFunctions.h"

namespace vx::sys::win32 {

PnPEventFilter::PnPEventFilter(IPnPEventClient* client, const GUID& interfaceGuid,
                               std::uint32_t events, const std::string& loggerName)
    : Logger::Logged(loggerName, guidText(interfaceGuid)), client_(client),
      interfaceGuid_(interfaceGuid), events_(events) {}

bool PnPEventFilter::askedFor(std::uint32_t event, const char* name,
                              const std::string& devicePath) {
    if ((events_ & event) == 0) {
        VX_LOG(Logger::Info) << name << " of " << devicePath << " not asked for";
        return false;
    }
    VX_LOG(Logger::Info) << name << " of " << devicePath;
    return true;
}

void PnPEventFilter::onArrival(const GUID& interfaceGuid, const std::string& devicePath) {
    if (askedFor(PnPArrival, "arrival", devicePath))
        client_->onArrival(interfaceGuid, devicePath);
}

void PnPEventFilter::onRemoval(const GUID& interfaceGuid, const std::string& devicePath) {
    if (askedFor(PnPRemoval, "removal", devicePath))
        client_->onRemoval(interfaceGuid, devicePath);
}

bool PnPEventFilter::onQueryRemove(const GUID& interfaceGuid, const std::string& devicePath) {
    // The false of askedFor would mean a refusal here, while a client without PnPQueryRemove in
    // its mask must not block a removal.
    if ((events_ & PnPQueryRemove) == 0) {
        VX_LOG(Logger::Info) << "removal query of " << devicePath << " not asked for";
        return true;
    }
    const bool allowed = client_->onQueryRemove(interfaceGuid, devicePath);
    VX_LOG(Logger::Info) << "removal query of " << devicePath << ": "
                         << (allowed ? "allowed" : "refused");
    return allowed;
}

} // namespace vx::sys::win32
