/*
 * Finds display devices by broadcasting an empty datagram on each suitable interface and reading
 * the descriptors that come back; a single named device is probed with the same empty datagram on
 * its control port. listDevices runs discoverOn for one interface after another and logs a failure
 * without giving up the rest. isPresent is deviceControl with its exceptions turned into false.
 * Each of these calls opens its own stream and keeps nothing open afterwards, and createConn
 * leaves the handshake to EtherConn.
 */
#include "core/legacy/network/EthernetConnectionType.h"

#include "core/legacy/device/TimingCodes.h"
#include "core/legacy/network/EtherConn.h"
#include "core/legacy/network/NetworkMedia.h"
#include "core/legacy/network/TabletAddress.h"
#include "core/platform/net/NetAddress.h"
#include "core/platform/net/UDPBlockStream.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace vx::nazo {

namespace {

constexpr std::int32_t ethernetMediumOff = 6;
constexpr int ethernetSocketBuffer = 16384;
constexpr std::uint32_t ethernetDiscoveryTimeoutMs = 200;
constexpr std::uint32_t ethernetControlTimeoutMs = 50;
constexpr int ethernetAttempts = 10;
constexpr std::uint16_t ethernetLowestListedVersion = 512;
// Answers taken from one broadcast; a flood of them cannot hold the caller longer.
constexpr int ethernetMostAnswers = 256;

// Version 512 (0x0200) gives 0x02000002. EtherConn builds its kind the same way, so the code
// listed for a device and the kind of its link agree for the same version.
std::uint32_t ethernetDeviceCode(const std::uint8_t* descriptor) {
    return 0x02000000u | (descriptorVersion(descriptor) >> 8);
}

// Returns its block to the stream at the end of the scope. It must be declared after the stream,
// as it is below, so that it is destroyed first.
struct EthernetBlock {
    sys::BlockStream& stream;
    sys::Block* block;
    explicit EthernetBlock(sys::BlockStream& s) : stream(s), block(s.allocateBlock()) {}
    ~EthernetBlock() { stream.freeBlock(block); }
    EthernetBlock(const EthernetBlock&) = delete;
    EthernetBlock& operator=(const EthernetBlock&) = delete;
};

} // namespace

EthernetConnectionType::EthernetConnectionType(InterfaceSource interfaces,
                                               std::uint16_t discoveryPort)
    : Logged("EthernetConnectionType"), interfaces_(std::move(interfaces)),
      discoveryPort_(discoveryPort) {
    // The medium is checked once, at construction; listDevices does not look at it again.
    if (!networkMediumEnabled("IP")) {
        VX_LOG(sys::Logger::Info) << "no Ethernet discovery: medium IP is off";
        throw sys::ErrorCodeException(ethernetMediumOff);
    }
}

void EthernetConnectionType::listDevices(std::vector<LinkAdapterInfo>& list) {
    // Cleared before anything can fail, so an unreadable interface list leaves no devices from an
    // earlier call behind.
    list.clear();
    std::vector<sys::NetworkInterface> entries;
    try {
        entries = interfaces_();
    } catch (const sys::Exception& e) {
        VX_LOG(sys::Logger::Warn) << "interface list not read: " << sys::toNarrow(e.message());
        return;
    }
    for (const sys::NetworkInterface& entry : entries) {
        if (!entry.up || !entry.broadcast || entry.loopback)
            continue;
        try {
            discoverOn(entry, list);
        } catch (const sys::Exception& e) {
            VX_LOG(sys::Logger::Info) << "discovery on " << entry.addressText
                                      << " failed: " << sys::toNarrow(e.message());
        }
    }
}

void EthernetConnectionType::discoverOn(const sys::NetworkInterface& entry,
                                        std::vector<LinkAdapterInfo>& list) {
    const std::string target = sys::addressToText(entry.broadcastAddress);
    auto stream = sys::UDPBlockStream::create(target.c_str(), discoveryPort_, true,
                                              ethernetSocketBuffer, ethernetSocketBuffer);
    // This limits each receive and not the whole discovery: the loop ends once 200 ms pass without
    // an answer, and every datagram that arrives starts a new wait.
    stream->setTimeout(ethernetDiscoveryTimeoutMs);
    EthernetBlock out(*stream);
    // The empty datagram is the request itself; devices answer it with their descriptor.
    stream->send(*out.block, 0);
    EthernetBlock in(*stream);
    for (int answers = 0; answers < ethernetMostAnswers; ++answers) {
        int length = -1;
        sys::NetAddress* sender = nullptr;
        stream->receiveFrom(*in.block, length, sender);
        // The sender object now belongs to this pass of the loop and is deleted at its end, on the
        // continue paths too.
        const std::unique_ptr<sys::NetAddress> from(sender);
        // A negative length or a missing sender means that no more answers came. A length of 0
        // does not end the loop; it falls under the short answers below.
        if (length < 0 || !from)
            return;
        const std::string host = from->getAddressText();
        const std::optional<std::uint32_t> address = parseDottedAddress(host);
        // Both addresses are compared under the interface's netmask: with 0xFFFFFF00 the upper 24
        // bits must be equal. An address that cannot be parsed is treated like one from outside.
        if (!address || (*address & entry.netmask) != (entry.address & entry.netmask)) {
            VX_LOG(sys::Logger::Warn) << "answer from " << host << " outside the subnet ignored";
            continue;
        }
        if (static_cast<std::size_t>(length) < deviceDescriptorSize) {
            VX_LOG(sys::Logger::Info) << "short answer of " << length << " bytes from " << host;
            continue;
        }
        // The received data starts at the block's offset, which need not be the start of its
        // bytes.
        const std::uint8_t* descriptor = in.block->bytes.data() + in.block->offset;
        if (descriptorVersion(descriptor) < ethernetLowestListedVersion)
            continue;
        // Caught for each answer, so one descriptor that cannot be described does not end the
        // discovery on this interface.
        try {
            LinkAdapterInfo info = describeDescriptor(descriptor, host);
            info.deviceCode = ethernetDeviceCode(descriptor);
            // Nothing is compared with earlier entries, so a device that answers twice, or on two
            // interfaces, is listed twice.
            list.push_back(info);
        } catch (const sys::Exception& e) {
            VX_LOG(sys::Logger::Info)
                << "descriptor from " << host << " not understood: " << sys::toNarrow(e.message());
        }
    }
}

// The request bytes are ignored: whatever the caller passes, an empty datagram is sent and a
// descriptor is awaited.
std::size_t EthernetConnectionType::deviceControl(const std::string& name, const std::uint8_t*,
                                                  std::size_t, std::uint8_t* reply,
                                                  std::size_t replyCapacity,
                                                  std::uint32_t* deviceCode) {
    const EtherAddress address = parseAddress(name);
    // A port that cannot be used gives the same 0 as a device that does not answer. It is tested
    // before the cast to 16 bits.
    if (address.controlPort == 0 || address.controlPort > 0xFFFF)
        return 0;
    auto stream = sys::UDPBlockStream::create(address.host.c_str(),
                                              static_cast<std::uint16_t>(address.controlPort),
                                              false, ethernetSocketBuffer, ethernetSocketBuffer);
    stream->setTimeout(ethernetControlTimeoutMs);
    EthernetBlock block(*stream);
    // A silent device costs about half a second (10 times 50 ms). A short answer uses up an
    // attempt as well, and the request is sent again.
    for (int attempt = 0; attempt < ethernetAttempts; ++attempt) {
        stream->send(*block.block, 0);
        int length = 0;
        stream->receive(*block.block, length);
        if (length < static_cast<int>(deviceDescriptorSize))
            continue;
        const std::uint8_t* received = block.block->bytes.data() + block.block->offset;
        if (deviceCode)
            *deviceCode = ethernetDeviceCode(received);
        // The copy is cut to the caller's buffer, but the result below is the full length
        // received. With a capacity of 10 and a 30-byte answer, 10 bytes are copied and 30 is
        // returned, so the result is no count of valid bytes in reply.
        if (reply)
            std::memcpy(reply, received, std::min(replyCapacity, static_cast<std::size_t>(length)));
        return static_cast<std::size_t>(length);
    }
    return 0;
}

bool EthernetConnectionType::isPresent(const std::string& name) {
    std::uint8_t reply[deviceDescriptorSize] = {};
    const std::uint8_t request = 0;
    try {
        // True from a full descriptor upwards.
        return deviceControl(name, &request, 1, reply, sizeof reply, nullptr) >
               deviceDescriptorSize - 1;
    } catch (const sys::Exception& e) {
        VX_LOG(sys::Logger::Info) << name << " not present: " << sys::toNarrow(e.message());
        return false;
    }
}

std::unique_ptr<NazoConn> EthernetConnectionType::createConn(const std::string& name,
                                                             std::uint32_t protocolVersion,
                                                             std::uint8_t option) {
    // The option comes before the version here, the reverse of this method's own order. EtherConn
    // does not use the version passed in; it takes the one from the device's descriptor.
    return std::make_unique<EtherConn>(name, option, protocolVersion);
}

std::unique_ptr<LinkConnectionType> createEthernetConnectionType() {
    try {
        return std::make_unique<EthernetConnectionType>();
    } catch (const sys::Exception& e) {
        // The connection type was not built, so its own logger cannot be used. This one is static
        // and is created at the first failure.
        static sys::Logger::Logged log("EthernetConnectionType");
        VX_LOG_AT(log, sys::Logger::Info)
            << "no Ethernet connection type: " << sys::toNarrow(e.message());
    }
    // Callers must expect null, which means that Ethernet is not offered.
    return nullptr;
}

} // namespace vx::nazo
