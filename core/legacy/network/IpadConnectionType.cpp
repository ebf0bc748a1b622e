/*
 * Turns tablet announcements and UPnP discoveries into device links without a timer of its own:
 * listing, presence, description and creation each begin with poll. A poll stores the link the
 * builder has finished, then reads announcements, then the discoveries that handle queued from the
 * watcher's thread. Both sources end in addDevice, which filters name and host and starts the
 * builder, so a new tablet enters devices_ in a later poll at the earliest.
 */
#include "core/legacy/network/IpadConnectionType.h"

#include "core/legacy/network/NetworkMedia.h"
#include "core/legacy/network/TabletAddress.h"
#include "core/legacy/network/TabletMessages.h"
#include "core/legacy/network/TcpDeviceConn.h"
#include "core/platform/net/NetAddress.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/time/StopWatchClock.h"

#include <algorithm>
#include <exception>

namespace vx::nazo {

namespace {

constexpr std::int32_t ipadMediumOff = 6;
constexpr std::int32_t ipadUnknownDevice = 7;
constexpr int ipadSocketBuffer = 16384;
constexpr int ipadMostAnnouncementsPerPoll = 64;

} // namespace

IpadConnectionType::IpadConnectionType() : IpadConnectionType(Settings{}) {}

IpadConnectionType::IpadConnectionType(Settings settings)
    : Logged("IpadConnectionType"), settings_(std::move(settings)) {
    // Checked before a socket, watcher or builder exists, so a machine with the medium off opens
    // no port.
    if (!networkMediumEnabled("IPAD")) {
        VX_LOG(sys::Logger::Info) << "no tablet discovery: medium IPAD is off";
        throw sys::ErrorCodeException(ipadMediumOff);
    }
    if (!settings_.watcher)
        settings_.watcher = [](const std::string& type) {
            return sys::upnp::DeviceWatcher::create(type);
        };
    if (settings_.clock == nullptr)
        settings_.clock = &sys::StopWatchClock::instance();
    if (!settings_.hostAllowed)
        settings_.hostAllowed = tabletHostAllowed;
    if (!settings_.link)
        settings_.link = [](const std::string& host, std::uint16_t port,
                            const std::atomic<bool>& abandoned) {
            return std::make_unique<TcpDeviceConn>(host, port, &abandoned);
        };
    // The builder is given the link factory here, so its default must be filled in by now.
    builder_ = std::make_unique<TabletLinkBuilder>(settings_.link);
    watcher_ = settings_.watcher(DeviceType);
    try {
        announcements_ = sys::UDPBlockStream::create(nullptr, settings_.announcementPort, false,
                                                     ipadSocketBuffer, ipadSocketBuffer);
        announcements_->setTimeout(0);
        announcementBlock_ = announcements_->allocateBlock();
    } catch (const sys::Exception& e) {
        VX_LOG(sys::Logger::Error) << "announcement port " << settings_.announcementPort
                                   << " not opened: " << sys::toNarrow(e.message());
        throw;
    }
    // Subscribed last: a constructor that throws never runs the destructor, and the watcher would
    // keep a handler pointing at a dead object. With no watcher, tablets are found by their
    // announcements only.
    if (watcher_) {
        watcher_->addHandler(this);
        subscribed_ = true;
    }
}

// The order matters: the builder goes while the rest still exists, the handler is removed before
// the watcher and the pending lists it fills, and the block is returned before the stream that
// allocated it.
IpadConnectionType::~IpadConnectionType() {
    builder_.reset();
    if (subscribed_)
        watcher_->removeHandler(this);
    if (announcements_)
        announcements_->freeBlock(announcementBlock_);
    announcements_.reset();
    watcher_.reset();
    {
        sys::ScopedLock lock(pendingLock_);
        found_.clear();
        removed_.clear();
    }
    devices_.clear();
}

// Runs on the watcher's thread, so it only queues; poll does the work. The shared pointer keeps a
// found device alive until then. An added event without a device counts as ignored.
void IpadConnectionType::handle(const sys::EventTemplate<sys::upnp::DiscoverEvent>::Source*,
                                const sys::upnp::DiscoverEvent& event) {
    sys::ScopedLock lock(pendingLock_);
    if (event.kind == sys::upnp::DiscoverEvent::DeviceAdded && event.device)
        found_.push_back(event.device);
    else if (event.kind == sys::upnp::DiscoverEvent::DeviceRemoved)
        removed_.push_back(event.uniqueDeviceName);
    else
        VX_LOG(sys::Logger::Error) << "discovery event of kind " << event.kind << " ignored";
}

void IpadConnectionType::poll() {
    newLinks_ = 0;
    // Comes first so that a tablet just linked is already known when its next announcement is read
    // below.
    takeBuiltLink();
    pollAnnouncements();
    pollDiscoveries();
}

void IpadConnectionType::pollAnnouncements() {
    // Bounded, so that a flood of datagrams cannot hold the device manager's thread; the rest
    // waits for the next poll.
    for (int taken = 0; taken < ipadMostAnnouncementsPerPoll && mayTryLink(); ++taken) {
        int length = -1;
        sys::NetAddress* sender = nullptr;
        try {
            announcements_->receiveFrom(*announcementBlock_, length, sender);
        } catch (const sys::Exception& e) {
            VX_LOG(sys::Logger::Warn)
                << "announcement not received: " << sys::toNarrow(e.message());
            length = -1;
        }
        // Takes ownership of the sender, so it is freed on every way out of this pass.
        const std::unique_ptr<sys::NetAddress> from(sender);
        if (length < 0 || !from)
            return;
        const std::uint8_t* data = announcementBlock_->bytes.data() + announcementBlock_->offset;
        // The reported length is cut to what the block holds past its offset, so parsing stays
        // inside it.
        const std::size_t size =
            std::min<std::size_t>(static_cast<std::size_t>(length),
                                  announcementBlock_->bytes.size() - announcementBlock_->offset);
        const std::string name = tablet::announcedName(data, size);
        const std::string host = from->getAddressText();
        if (name.empty()) {
            VX_LOG(sys::Logger::Warn) << "announcement from " << host << " without a usable name";
            continue;
        }
        if (isKnown(name)) {
            // Whatever is queued behind it waits for the next poll.
            VX_LOG(sys::Logger::Debug) << "tablet " << name << " announced again";
            return;
        }
        addDevice(name, host);
    }
}

void IpadConnectionType::pollDiscoveries() {
    std::vector<std::shared_ptr<sys::upnp::Device>> found;
    std::vector<std::string> removed;
    {
        // Swapped out under the lock, so the watcher's thread does not wait while devices are
        // examined and logged.
        sys::ScopedLock lock(pendingLock_);
        found.swap(found_);
        removed.swap(removed_);
    }
    for (const std::string& name : removed) {
        VX_LOG(sys::Logger::Info) << "tablet " << name << " withdrawn";
        devices_.erase(name);
    }
    for (std::size_t next = 0; next < found.size(); ++next) {
        if (!mayTryLink()) {
            // The rest is linked in later polls, before anything found meanwhile.
            sys::ScopedLock lock(pendingLock_);
            // If the first of three found tablets starts a link, next is 1 here, and the second
            // and third go back to the front in their old order.
            found_.insert(found_.begin(), found.begin() + static_cast<std::ptrdiff_t>(next),
                          found.end());
            return;
        }
        const std::shared_ptr<sys::upnp::Device>& device = found[next];
        try {
            const std::string name = device->getUniqueDeviceName();
            const std::string url = device->getDocumentUrl();
            const std::string host = hostFromUrl(url);
            VX_LOG(sys::Logger::Info) << "tablet " << name << " found at " << url;
            if (name.empty()) {
                VX_LOG(sys::Logger::Warn) << "found tablet without a name ignored";
                continue;
            }
            addDevice(name, host);
        } catch (const sys::Exception& e) {
            VX_LOG(sys::Logger::Warn) << "found tablet skipped: " << sys::toNarrow(e.message());
        } catch (const std::exception& e) {
            VX_LOG(sys::Logger::Warn) << "found tablet skipped: " << e.what();
        }
    }
}

bool IpadConnectionType::isKnown(const std::string& name) const {
    return devices_.count(name) != 0 || (builder_->busy() && builder_->name() == name);
}

void IpadConnectionType::takeBuiltLink() {
    std::optional<TabletLinkBuilder::Built> built = builder_->take();
    if (!built)
        return;
    if (!built->link) {
        VX_LOG(sys::Logger::Warn) << "tablet " << built->name << " at " << built->host
                                  << " not linked: " << built->failure;
        rememberFailure(built->name);
        return;
    }
    failedAt_.erase(built->name);
    VX_LOG(sys::Logger::Info) << "tablet " << built->name << " linked at " << built->host;
    // The name cannot be in the map yet: addDevice refuses known names, and links enter the map
    // only here.
    devices_.emplace(built->name, std::move(built->link));
}

// Both sources of tablets pass through here. Only a link really begun raises newLinks_, so a
// known, refused or lately failed tablet does not use up the poll's one link. The host is checked
// before anything connects to it.
void IpadConnectionType::addDevice(const std::string& name, const std::string& host) {
    if (isKnown(name)) {
        VX_LOG(sys::Logger::Debug) << "tablet " << name << " is known";
        return;
    }
    if (!settings_.hostAllowed(host)) {
        VX_LOG(sys::Logger::Warn) << "tablet " << name << " at \"" << host
                                  << "\" refused: not an address of this machine's networks";
        return;
    }
    if (failedRecently(name)) {
        VX_LOG(sys::Logger::Debug) << "tablet " << name << " failed lately; not tried yet";
        return;
    }
    newLinks_ += 1;
    VX_LOG(sys::Logger::Debug) << "tablet " << name << " at " << host << ": linking";
    builder_->begin(name, host, settings_.devicePort);
}

// With the default 30000 ms, a name that failed 29999 ms ago is still held back; at 30000 ms its
// entry is erased and it may be tried again.
bool IpadConnectionType::failedRecently(const std::string& name) {
    const auto found = failedAt_.find(name);
    if (found == failedAt_.end())
        return false;
    const sys::Clock& clock = *settings_.clock;
    if (clock.ticksToMilliseconds(clock.now() - found->second) < settings_.retryAfterMs)
        return true;
    failedAt_.erase(found);
    return false;
}

void IpadConnectionType::rememberFailure(const std::string& name) {
    // Names come from the network, so the map is bounded. A name already in it only gets a new
    // time and pushes nobody out.
    if (failedAt_.size() >= FailedNamesKept && failedAt_.count(name) == 0) {
        const auto oldest =
            std::min_element(failedAt_.begin(), failedAt_.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        failedAt_.erase(oldest);
    }
    failedAt_[name] = settings_.clock->now();
}

void IpadConnectionType::removeDevice(const std::string& name) {
    VX_LOG(sys::Logger::Info) << "tablet " << name << " removed";
    devices_.erase(name);
    LinkNotificationEvent event;
    event.name = name;
    event.kind = LinkNotificationEvent::Removal;
    notify(event);
}

// The pointer is borrowed from devices_ and holds only until that entry is erased.
DeviceConn* IpadConnectionType::find(const std::string& name) {
    const auto found = devices_.find(name);
    return found == devices_.end() ? nullptr : found->second.get();
}

std::unique_ptr<Nazo> IpadConnectionType::createNazo(const std::string& name, std::uint32_t,
                                                     std::uint8_t, RemovalCallback) {
    poll();
    DeviceConn* link = find(name);
    if (!link)
        throw sys::ErrorCodeException(ipadUnknownDevice);
    return link->createNazo();
}

void IpadConnectionType::listDevices(std::vector<LinkAdapterInfo>& list) {
    poll();
    list.clear();
    // A copy, because removeDevice erases from devices_ during the loop. It also keeps the name
    // passed by reference valid, since removeDevice still uses it for the event after the erase.
    const auto devices = devices_;
    for (const auto& [name, link] : devices) {
        try {
            LinkAdapterInfo info;
            link->getAdapterInfo(info);
            // Asked after the adapter info, so a link lost during that exchange is noticed in this
            // pass. A tablet that is connected but not available stays linked and is merely left
            // out of the list.
            if (!link->isConnected()) {
                VX_LOG(sys::Logger::Info) << "tablet " << name << " lost its link";
                removeDevice(name);
            } else if (link->isAvailable()) {
                info.name = name;
                list.push_back(info);
            }
        } catch (const sys::Exception& e) {
            VX_LOG(sys::Logger::Info)
                << "tablet " << name << " failed: " << sys::toNarrow(e.message());
            removeDevice(name);
        }
    }
}

// A tablet whose link is still being made is not present yet; a later call finds it once a poll
// has taken the link.
bool IpadConnectionType::isPresent(const std::string& name) {
    poll();
    DeviceConn* link = find(name);
    return link && link->isAvailable();
}

void IpadConnectionType::describeDevice(LinkAdapterInfo& info, const std::string& name) {
    poll();
    DeviceConn* link = find(name);
    if (!link)
        throw sys::ErrorCodeException(ipadUnknownDevice);
    link->getAdapterInfo(info);
}

// Failure becomes null, so a missing tablet medium does not stop the caller. The logs are static
// because no connection object exists to log through.
std::unique_ptr<LinkConnectionType> createIpadConnectionType() {
    try {
        return std::make_unique<IpadConnectionType>();
    } catch (const sys::Exception& e) {
        static sys::Logger::Logged log("IpadConnectionType");
        VX_LOG_AT(log, sys::Logger::Info)
            << "no tablet connection type: " << sys::toNarrow(e.message());
    } catch (const std::exception& e) {
        static sys::Logger::Logged log("IpadConnectionType");
        VX_LOG_AT(log, sys::Logger::Info) << "no tablet connection type: " << e.what();
    }
    return nullptr;
}

} // namespace vx::nazo
