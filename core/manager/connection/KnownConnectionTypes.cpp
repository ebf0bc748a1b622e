/*
 * Builds the medium table, whose rows hold functions that make a medium and not the media
 * themselves, so that building the table creates none. First-generation rows wrap their link type
 * in a LinkMedium, while the current-generation null media are built directly. When building a
 * link type throws, the error is logged and the result is empty, so whoever calls a create
 * function has to check for null. The network rows also carry a switch that asks for the machine's
 * setting when it is called, not when the table is made.
 */
#include "core/manager/connection/KnownConnectionTypes.h"

#include "core/legacy/links/FileConnectionTypes.h"
#include "core/legacy/links/NullConnectionTypes.h"
#include "core/legacy/links/USBConnectionType.h"
#include "core/legacy/network/EthernetConnectionType.h"
#include "core/legacy/network/IpadConnectionType.h"
#include "core/legacy/network/NetworkMedia.h"
#include "core/manager/connection/LinkMedium.h"
#include "core/manager/connection/NullConnectionType.h"
#include "core/platform/usb/BusVxid.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"

namespace vx::nazo {

namespace {
template <class T> std::unique_ptr<ConnectionType> makeConnectionType() {
    return std::make_unique<T>();
}
// A medium that cannot be built (an unreadable configuration file, say) is logged and left out,
// so that the other media still start.
std::unique_ptr<ConnectionType>
linkMediumOrNone(const std::string& keyword,
                 const std::function<std::unique_ptr<LinkConnectionType>()>& make) {
    try {
        // make() runs inside the try as well, so a throwing link type constructor is covered along
        // with that of LinkMedium.
        return std::make_unique<LinkMedium>(keyword, make());
    } catch (...) {
        const sys::Logger::Logged log("KnownConnectionTypes");
        VX_LOG_AT(log, sys::Logger::Error)
            << "the medium " << keyword
            << " could not be built: " << sys::describeCurrentException();
    }
    return nullptr;
}

template <class T, class... Args>
std::function<std::unique_ptr<ConnectionType>()> linkMedium(const std::string& keyword,
                                                            Args... args) {
    // The keyword and the arguments are captured by value because the returned function outlives
    // this call. The inner lambda may refer to them, since linkMediumOrNone calls it before
    // returning.
    return [keyword, args...] {
        return linkMediumOrNone(keyword, [&] { return std::make_unique<T>(args...); });
    };
}

// The host's USB bus lives as long as the process; the medium shares it without owning it.
std::unique_ptr<ConnectionType> usbMedium() {
    return linkMediumOrNone("USB", [] {
        // Sharing an empty owner gives a pointer to the bus without a reference count, so that
        // dropping the last copy does not delete the process-wide instance.
        std::shared_ptr<sys::usb::Bus> bus(std::shared_ptr<void>(), &sys::usb::BusVxid::instance());
        return std::make_unique<USBConnectionType>(bus);
    });
}

// The network media are off unless the machine enables them (networkSwitch); a medium that is
// on but whose creation function gives no link type failed, and is left out.
std::function<std::unique_ptr<ConnectionType>()>
networkMedium(const std::string& keyword, std::unique_ptr<LinkConnectionType> (*make)()) {
    return [keyword, make]() -> std::unique_ptr<ConnectionType> {
        std::unique_ptr<LinkConnectionType> links;
        try {
            links = make();
        } catch (...) {
            const sys::Logger::Logged log("KnownConnectionTypes");
            VX_LOG_AT(log, sys::Logger::Error)
                << "the medium " << keyword
                << " could not be built: " << sys::describeCurrentException();
        }
        // Null gets here after a logged exception as well as when make returned nothing.
        // LinkMedium subscribes to its link type on construction, so it must not be given null.
        if (!links)
            return nullptr;
        return std::make_unique<LinkMedium>(keyword, std::move(links));
    };
}
std::function<bool()> networkSwitch(const std::string& keyword) {
    return [keyword] { return networkMediumEnabled(keyword); };
}
} // namespace

std::vector<ConnectionTypeCreator> knownConnectionTypes() {
    std::vector<ConnectionTypeCreator> table;
    // Each keyword given to networkMedium or linkMedium names the medium in its identity and log
    // lines, while the row's second field is the one that lookups compare; the two have to stay
    // alike.
    table.push_back(
        {networkMedium("IP", createEthernetConnectionType), "IP", true, networkSwitch("IP")});
    table.push_back(
        {networkMedium("IPAD", createIpadConnectionType), "IPAD", false, networkSwitch("IPAD")});
    table.push_back(
        {makeConnectionType<NullVX3ConnectionType>, "VX3IP", true, networkSwitch("VX3IP")});
    table.push_back({usbMedium, "USB", true});
    // FILE and FILEX share one class and differ in its flag. The last field marks the row as
    // guarded, which outweighs the true in third place; nullptr stands for having no switch.
    table.push_back({linkMedium<FileConnectionType>("FILE", false), "FILE", true, nullptr, true});
    table.push_back({linkMedium<FileConnectionType>("FILEX", true), "FILEX", true, nullptr, true});
    table.push_back(
        {linkMedium<CaptureFileConnectionType>("CAPTURE"), "CAPTURE", true, nullptr, true});
    table.push_back({linkMedium<PipeConnectionType>("PIPE"), "PIPE", true, nullptr, true});
    table.push_back({linkMedium<PipeVX3ConnectionType>("PIPEVX3"), "PIPEVX3", true, nullptr, true});
    table.push_back({linkMedium<NullLinkConnectionType>("NULL"), "NULL", true});
    table.push_back({makeConnectionType<NullVX3ConnectionType>, "NULLVX3", true});
    table.push_back({makeConnectionType<NullVX3ConnectionType>, "NULLUSB", true});
    return table;
}

bool isGuardedConnectionType(const std::string& keyword) {
    // Makes a fresh table on each call but no medium. The comparison is exact, so "file" does not
    // find "FILE" and gives false.
    for (const ConnectionTypeCreator& creator : knownConnectionTypes())
        if (creator.keyword == keyword)
            return creator.guarded;
    return false;
}

} // namespace vx::nazo
