// What a network tablet, or anyone on the network posing as one, may send before a link exists:
// the first byte chooses a device-port message (and the description made from its descriptor),
// an announcement datagram, or the description URL of a UPnP announcement; the rest is the input.
#include "core/legacy/links/LinkConnectionType.h"
#include "core/legacy/network/TabletAddress.h"
#include "core/legacy/network/TabletMessages.h"
#include "core/sys/errors/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0] % 3;
    ++data;
    --size;
    if (choice == 0) {
        const auto message = vx::nazo::tablet::parseMessage(data, size);
        if (message.kind == vx::nazo::tablet::Message::Kind::DeviceInfo) {
            try {
                const auto info = vx::nazo::describeDescriptor(message.descriptor.data(), "host");
                if (info.protocolVersion > 0xFFFF)
                    __builtin_trap();
            } catch (const vx::sys::ErrorCodeException&) {
            }
            vx::nazo::tablet::versionAccepted(
                vx::nazo::tablet::descriptorProtocolVersion(message.descriptor.data()));
        }
    } else if (choice == 1) {
        const std::string name = vx::nazo::tablet::announcedName(data, size);
        if (name.size() > size)
            __builtin_trap();
    } else {
        const std::string url(reinterpret_cast<const char*>(data), size);
        const std::string host = vx::nazo::hostFromUrl(url);
        if (host.size() > url.size())
            __builtin_trap();
        if (const auto address = vx::nazo::parseDottedAddress(host))
            vx::nazo::tabletAddressAllowed(*address, {});
    }
    return 0;
}
