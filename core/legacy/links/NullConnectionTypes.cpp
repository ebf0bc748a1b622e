/*
 * Builds the links behind the device-less connection types and answers their control requests. A
 * link made by createConn takes the protocol version it is given and goes to the caller, while
 * deviceControl builds a short-lived link of the same class at the version controlVersion()
 * reports. The null and pipe types differ here only in the link class they name, so both control
 * paths share one template.
 */
#include "core/legacy/links/NullConnectionTypes.h"

#include "core/legacy/links/NullConn.h"
#include "core/legacy/links/PipeConn.h"

namespace vx::nazo {

namespace {

// The answer of a temporary link of the type's own version, which never reaches a device; no
// device code.
template <class Link>
std::size_t askTemporaryLink(const std::string& name, std::uint32_t version,
                             const std::uint8_t* request, std::size_t requestLength,
                             std::uint8_t* reply, std::size_t replyCapacity,
                             std::uint32_t* deviceCode) {
    // The output is optional. Zero is stored before the link is built, so the caller has it even
    // when the constructor or the query throws.
    if (deviceCode != nullptr)
        *deviceCode = 0;
    // Destroyed on return, after query() has filled the caller's buffer, so the link keeps no
    // state from one request to the next.
    Link link(name, version);
    return link.query(request, requestLength, reply, replyCapacity);
}

} // namespace

std::unique_ptr<NazoConn> NullLinkConnectionType::createConn(const std::string& name,
                                                             std::uint32_t protocolVersion,
                                                             std::uint8_t) {
    return std::make_unique<NullConn>(name, protocolVersion);
}

std::size_t NullLinkConnectionType::deviceControl(const std::string& name,
                                                  const std::uint8_t* request,
                                                  std::size_t requestLength, std::uint8_t* reply,
                                                  std::size_t replyCapacity,
                                                  std::uint32_t* deviceCode) {
    // controlVersion() is virtual: NullVX3LinkConnectionType inherits this method unchanged and is
    // answered at 0x3000 instead of 0x200.
    return askTemporaryLink<NullConn>(name, controlVersion(), request, requestLength, reply,
                                      replyCapacity, deviceCode);
}

std::unique_ptr<NazoConn> PipeConnectionType::createConn(const std::string& name,
                                                         std::uint32_t protocolVersion,
                                                         std::uint8_t) {
    return std::make_unique<PipeConn>(name, protocolVersion);
}

std::size_t PipeConnectionType::deviceControl(const std::string& name, const std::uint8_t* request,
                                              std::size_t requestLength, std::uint8_t* reply,
                                              std::size_t replyCapacity,
                                              std::uint32_t* deviceCode) {
    return askTemporaryLink<PipeConn>(name, controlVersion(), request, requestLength, reply,
                                      replyCapacity, deviceCode);
}

} // namespace vx::nazo
