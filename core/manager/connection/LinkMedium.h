#pragma once
// A first-generation links' connection type seen as one of the device manager's media: its
// listings and descriptions become adapter records, its facades are the devices' facades, and
// its arrivals and removals are raised again as device notifications, with the removal query's
// flag, which the device manager raises once the connection is let go. The link type is watched
// for the medium's whole life; what it raises while nobody subscribes to the medium is dropped.

#include "core/legacy/links/LinkConnectionType.h"
#include "core/manager/connection/ConnectionType.h"
#include "core/sys/logger/Logged.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::nazo {

class LinkMedium : public ConnectionType,
                   public DeviceNotificationHandler,
                   public virtual sys::Logger::Logged {
public:
    LinkMedium(std::string keyword, std::unique_ptr<LinkConnectionType> links);
    ~LinkMedium() override;

    std::uint32_t locality() const override;
    void listDevices(std::vector<AdapterInfo>& devices) override;
    bool isPresent(const std::string& address) override;
    AdapterInfo describeDevice(const std::string& address) override;
    std::unique_ptr<Nazo> createNazo(const std::string& address, std::uint32_t generation,
                                     bool flag, FacadeRemovalCallback callback) override;
    void closeDevice(const std::string& address) override;

    void handle(const DeviceNotificationSource* source,
                const LinkNotificationEvent& event) override;

    LinkConnectionType& links() { return *links_; }

private:
    std::unique_ptr<LinkConnectionType> links_;
};

// The adapter record of a link type's description.
AdapterInfo adapterInfoOf(const LinkAdapterInfo& info);

} // namespace vx::nazo
