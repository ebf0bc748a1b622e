/*
 * Adapts a first-generation link type to the medium interface. Calls go down to links_, and the
 * descriptions that come back are translated by adapterInfoOf. Notifications come up through
 * handle, which turns them into device notifications for the medium's own subscribers. The medium
 * owns the link type and stays subscribed to it from constructor to destructor.
 */
#include "core/manager/connection/LinkMedium.h"

namespace vx::nazo {

// Several values change name on the way: protocolVersion lands in port as 16 bits, deviceCode in
// extra, and blanking and displayStartFlag in the two info bytes as 8 bits each.
AdapterInfo adapterInfoOf(const LinkAdapterInfo& info) {
    AdapterInfo adapter;
    adapter.name = info.name;
    adapter.width = info.width;
    adapter.height = info.height;
    adapter.infoWord = info.descriptorValue;
    adapter.infoByte = static_cast<std::uint8_t>(info.blanking);
    adapter.infoByte2 = static_cast<std::uint8_t>(info.displayStartFlag);
    adapter.address = info.address;
    adapter.port = static_cast<std::uint16_t>(info.protocolVersion);
    adapter.extra = info.deviceCode;
    return adapter;
}

// The link type is watched from the start: subscribing from this medium's first-handler hook
// would take the two sources' locks in the order opposite to that of a notification.
LinkMedium::LinkMedium(std::string keyword, std::unique_ptr<LinkConnectionType> links)
    : Identity("LinkMedium", keyword, nullptr), Logged("LinkMedium"), links_(std::move(links)) {
    links_->addHandler(this);
}

LinkMedium::~LinkMedium() {
    // Members are destroyed after this body, so links_ still exists here and cannot call handle on
    // a medium that is already gone.
    links_->removeHandler(this);
}

// The kinds are passed on untranslated, so their bits have to agree with Locality: 1 for local, 2
// for remote.
std::uint32_t LinkMedium::locality() const {
    return links_->connectionKinds();
}

void LinkMedium::listDevices(std::vector<AdapterInfo>& devices) {
    // Collected apart first, so that devices keeps its old content if the link type throws.
    std::vector<LinkAdapterInfo> listed;
    links_->listDevices(listed);
    devices.clear();
    for (const LinkAdapterInfo& info : listed)
        devices.push_back(adapterInfoOf(info));
}

bool LinkMedium::isPresent(const std::string& address) {
    return links_->isPresent(address);
}

AdapterInfo LinkMedium::describeDevice(const std::string& address) {
    LinkAdapterInfo info;
    links_->describeDevice(info, address);
    AdapterInfo adapter = adapterInfoOf(info);
    // The record carries the address that was asked for, whatever name the link type filled in.
    adapter.name = address;
    return adapter;
}

std::unique_ptr<Nazo> LinkMedium::createNazo(const std::string& address, std::uint32_t generation,
                                             bool flag, FacadeRemovalCallback callback) {
    std::unique_ptr<Nazo> facade =
        links_->createNazo(address, generation, flag ? 1 : 0, std::move(callback));
    // Callers are told of a missing facade by the same exception as from a medium without such
    // devices, so they do not get null.
    if (!facade) {
        VX_LOG(sys::Logger::Warn) << "no facade for " << address << " at generation 0x" << std::hex
                                  << generation;
        throw sys::ErrorCodeException(6);
    }
    return facade;
}

void LinkMedium::closeDevice(const std::string& address) {
    links_->findDevice(address);
}

void LinkMedium::handle(const DeviceNotificationSource*, const LinkNotificationEvent& event) {
    DeviceNotificationEvent notification;
    notification.connectionName = event.name;
    // Any kind other than Removal is raised as an arrival.
    notification.kind = event.kind == LinkNotificationEvent::Removal
                            ? DeviceNotificationEvent::Leaving
                            : DeviceNotificationEvent::Arrived;
    notification.removalFlag = event.removalQuery;
    notification.completionFlag = event.devicesChanged;
    notify(notification);
}

} // namespace vx::nazo
