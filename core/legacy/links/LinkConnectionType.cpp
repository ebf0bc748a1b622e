/*
 * Turns a device's 30-byte descriptor into either a working facade or a plain description.
 * Building a facade opens a link, queries it for the descriptor and, if the version is high
 * enough, hands the link to the register layer, which the facade then owns. Describing a device
 * uses deviceControl instead, so no link is held. Both paths send the one-byte request 0 and treat
 * a short descriptor as error 7.
 */
#include "core/legacy/links/LinkConnectionType.h"

#include "core/legacy/device/NazoImpl.h"
#include "core/legacy/device/NazoRawV2.h"
#include "core/legacy/device/TimingCodes.h"
#include "core/sys/errors/Exceptions.h"

namespace vx::nazo {

namespace {
constexpr std::int32_t typeShortDescriptor = 7;
constexpr std::uint16_t lowestProtocolVersion = 0x200;
} // namespace

LinkAdapterInfo describeDescriptor(const std::uint8_t* d, const std::string& name) {
    const sys::VideoMode mode = decodeDescriptorMode(d);
    LinkAdapterInfo info;
    info.name = name;
    info.width = mode.horizontal.active;
    info.height = mode.vertical.active;
    info.displayStartFlag = d[23];
    // Bytes 20 and 21 are big-endian: 0x12 and 0x34 give 0x1234.
    info.descriptorValue = static_cast<std::uint16_t>(d[20] << 8 | d[21]);
    info.blanking = d[22];
    if ((d[24] | d[25] | d[26] | d[27]) != 0)
        info.address = std::to_string(d[24]) + "." + std::to_string(d[25]) + "." +
                       std::to_string(d[26]) + "." + std::to_string(d[27]);
    info.protocolVersion = descriptorVersion(d);
    return info;
}

std::unique_ptr<Nazo> LinkConnectionTypeCommon::createNazo(const std::string& name,
                                                           std::uint32_t protocolVersion,
                                                           std::uint8_t option, RemovalCallback) {
    std::unique_ptr<NazoConn> link = createConn(name, protocolVersion, option);
    if (!link)
        return nullptr;
    std::uint8_t descriptor[deviceDescriptorSize] = {};
    const std::uint8_t request = 0;
    // query() has already settled the version, so the test below sees the lower of the link's and
    // the device's.
    if (link->query(&request, 1, descriptor, sizeof descriptor) != deviceDescriptorSize)
        throw sys::ErrorCodeException(typeShortDescriptor);
    // Returning here destroys the link, since nothing else owns it yet.
    if (descriptorVersion(descriptor) < lowestProtocolVersion)
        return nullptr;
    return std::make_unique<NazoImpl>(std::make_unique<NazoRawV2>(std::move(link)));
}

void LinkConnectionTypeCommon::describeDevice(LinkAdapterInfo& info, const std::string& name) {
    std::uint8_t descriptor[deviceDescriptorSize] = {};
    const std::uint8_t request = 0;
    std::uint32_t deviceCode = 0;
    if (deviceControl(name, &request, 1, descriptor, sizeof descriptor, &deviceCode) <
        deviceDescriptorSize)
        throw sys::ErrorCodeException(typeShortDescriptor);
    info = describeDescriptor(descriptor, std::string());
    // Set last, because the assignment above replaces the whole record, including its device code.
    info.deviceCode = deviceCode;
}

} // namespace vx::nazo
