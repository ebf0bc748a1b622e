#pragma once
// The "IPAD" connection type: finds network tablets by UPnP discovery of their device type and by
// the announcement datagrams they send to a fixed UDP port, keeps one device link per tablet by
// name, and answers the device manager from those links. Tablets that appear are learnt from
// listDevices; a tablet that goes away is reported as a removal.
//
// A tablet is reached only at the address it announced from (its datagram's source, or the
// numeric host of its UPnP description URL), and only when that address is a private or
// link-local address on one of this machine's networks, never loopback (TabletAddress.h). The
// medium stays off unless the machine setting enables it (NetworkMedia.h).
//
// Threads: the UPnP watcher's thread only appends to the pending lists under the lock; links are
// made one at a time on the builder's thread (TabletLinkBuilder.h), so that a tablet slow to
// answer holds no caller; everything else (the map, the links, the announcement socket) belongs
// to the thread that calls the connection-type operations.

#include "core/legacy/links/LinkConnectionType.h"
#include "core/legacy/network/DeviceConn.h"
#include "core/legacy/network/TabletLinkBuilder.h"
#include "core/platform/net/UDPBlockStream.h"
#include "core/platform/upnp/DeviceWatcher.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/sys/time/Clock.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::nazo {

class IpadConnectionType : public LinkConnectionType,
                           private sys::EventTemplate<sys::upnp::DiscoverEvent>::Handler,
                           public virtual sys::Logger::Logged {
public:
    static constexpr const char* DeviceType = "urn:vextrel-com:device:DA2Vadeda:1";

    using WatcherFactory =
        std::function<std::unique_ptr<sys::upnp::DeviceWatcher>(const std::string& deviceType)>;
    using LinkFactory = TabletLinkBuilder::LinkFactory;
    // Whether a tablet at a host may be reached.
    using AddressRule = std::function<bool(const std::string& host)>;
    struct Settings {
        std::uint16_t announcementPort = 44833;
        std::uint16_t devicePort = 44832;
        WatcherFactory watcher;
        // TcpDeviceConn when empty.
        LinkFactory link;
        // tabletHostAllowed when empty.
        AddressRule hostAllowed;
        // A name whose link could not be made is not tried again for this long.
        std::int64_t retryAfterMs = 30000;
        // The stop-watch clock when null; it outlives the connection type.
        const sys::Clock* clock = nullptr;
    };

    // Links begun per poll; one is made at a time, on the builder's thread.
    static constexpr int NewLinksPerPoll = 1;
    // Names remembered as failed; the oldest is forgotten first.
    static constexpr std::size_t FailedNamesKept = 256;

    // Throws ErrorCodeException 6 while the medium "IPAD" is off, and what the announcement
    // socket throws when its port cannot be bound.
    explicit IpadConnectionType(Settings settings);
    IpadConnectionType();
    ~IpadConnectionType() override;

    std::uint32_t connectionKinds() override { return localConnection; }
    // ErrorCodeException 7 for a name that is not listed.
    std::unique_ptr<Nazo> createNazo(const std::string& name, std::uint32_t protocolVersion,
                                     std::uint8_t option, RemovalCallback removalCallback) override;
    void findDevice(const std::string&) override {}
    void listDevices(std::vector<LinkAdapterInfo>& list) override;
    bool isPresent(const std::string& name) override;
    // ErrorCodeException 7 for a name that is not listed.
    void describeDevice(LinkAdapterInfo& info, const std::string& name) override;

private:
    // The tests' view of its state.
    friend struct IpadConnectionTypeTestAccess;

    void handle(const sys::EventTemplate<sys::upnp::DiscoverEvent>::Source* source,
                const sys::upnp::DiscoverEvent& event) override;
    void poll();
    void pollAnnouncements();
    void pollDiscoveries();
    // False when no further link may be begun in this poll.
    bool mayTryLink() const { return newLinks_ < NewLinksPerPoll && !builder_->busy(); }
    // Keeps the link the builder has finished, or remembers its failure.
    void takeBuiltLink();
    // The name is linked or its link is being made.
    bool isKnown(const std::string& name) const;
    void addDevice(const std::string& name, const std::string& host);
    bool failedRecently(const std::string& name);
    void rememberFailure(const std::string& name);
    void removeDevice(const std::string& name);
    DeviceConn* find(const std::string& name);

    Settings settings_;
    std::unique_ptr<sys::upnp::DeviceWatcher> watcher_;
    std::unique_ptr<sys::UDPBlockStream> announcements_;
    sys::Block* announcementBlock_ = nullptr;
    bool subscribed_ = false;
    sys::CriticalSection pendingLock_;
    std::vector<std::shared_ptr<sys::upnp::Device>> found_;
    std::vector<std::string> removed_;
    std::map<std::string, std::shared_ptr<DeviceConn>> devices_;
    // When each name's last link failed, in clock ticks.
    std::map<std::string, std::int64_t> failedAt_;
    int newLinks_ = 0;
    // Destroyed first: a build in progress uses nothing of this object but its link factory.
    std::unique_ptr<TabletLinkBuilder> builder_;
};

// The connection type of the device manager's keyword "IPAD"; null (logged) while the medium is
// off or when it cannot be made, as on a machine where the announcement port is taken.
std::unique_ptr<LinkConnectionType> createIpadConnectionType();

} // namespace vx::nazo
